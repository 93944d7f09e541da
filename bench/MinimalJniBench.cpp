// The baseline of the launch overhead: a program that only loads a VM
// library and calls its JNI_CreateJavaVM with one option.
//   bench-minimal-jni JVM_DLL
#include <windows.h>

#include "common/Jni.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) return 3;
    auto create = reinterpret_cast<jni::CreateJavaVMFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "JNI_CreateJavaVM")));
    if (!create) return 4;
    char option[] = "-Djava.class.path=app.jar";
    jni::JavaVMOption options[] = {{option, nullptr}};
    jni::JavaVMInitArgs arguments = {jni::kVersion1_2, 1, options, 1};
    jni::VM* vm = nullptr;
    jni::Env* env = nullptr;
    return create(&vm, &env, &arguments) == jni::kOk ? 0 : 5;
}
