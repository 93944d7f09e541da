// Checks the launcher's own JNI slot numbers and structure layouts against
// the host JDK's jni.h (the one place where that header is read).
#include <jni.h>

#include <cstddef>
#include <cstdio>

#include "common/Jni.h"

namespace {

int failures = 0;

// Reports a mismatch with both values and counts it without stopping, so one run lists every wrong
// constant. Both sides become size_t, so negative codes such as JNI_ERR (-1) turn into the same
// large value on each side and still compare equal.
void expect(const char* what, size_t ours, size_t theirs) {
    if (ours == theirs) return;
    std::printf("%s: ours %zu, jni.h %zu\n", what, ours, theirs);
    ++failures;
}

// The header's slot number is the function pointer's byte offset in its table divided by the
// pointer size; for example, offset 48 with 8-byte pointers is slot 6. #name labels the line, and
// k##name builds the matching constant, for example jni::kFindClass.
#define ENV_SLOT(name) expect(#name, jni::k##name, offsetof(JNINativeInterface_, name) / sizeof(void*))
#define VM_SLOT(name) expect(#name, jni::k##name, offsetof(JNIInvokeInterface_, name) / sizeof(void*))

}  // namespace

int main() {
    ENV_SLOT(FindClass);
    ENV_SLOT(ExceptionOccurred);
    ENV_SLOT(ExceptionDescribe);
    ENV_SLOT(GetStaticMethodID);
    ENV_SLOT(CallStaticVoidMethod);
    ENV_SLOT(NewString);
    ENV_SLOT(NewObjectArray);
    ENV_SLOT(SetObjectArrayElement);
    ENV_SLOT(ExceptionClear);
    ENV_SLOT(DeleteLocalRef);
    ENV_SLOT(GetObjectClass);
    ENV_SLOT(GetMethodID);
    ENV_SLOT(CallObjectMethod);
    ENV_SLOT(CallVoidMethod);
    ENV_SLOT(CallStaticObjectMethod);
    ENV_SLOT(NewObject);
    ENV_SLOT(GetStaticFieldID);
    ENV_SLOT(GetStaticBooleanField);
    ENV_SLOT(GetStringLength);
    ENV_SLOT(GetArrayLength);
    ENV_SLOT(GetObjectArrayElement);
    ENV_SLOT(GetStringRegion);
    ENV_SLOT(ExceptionCheck);
    // ExceptionCheck is the highest slot checked here, so our table size must be exactly one past
    // it for every slot to fit.
    expect("ExceptionCheck + 1", jni::kEnvTableSize, offsetof(JNINativeInterface_, ExceptionCheck) / sizeof(void*) + 1);
    VM_SLOT(DestroyJavaVM);
    expect("JNI_VERSION_1_2", jni::kVersion1_2, JNI_VERSION_1_2);
    expect("JNI_OK", jni::kOk, JNI_OK);
    expect("JNI_ERR", jni::kErr, JNI_ERR);
    expect("JNI_EDETACHED", jni::kEDetached, JNI_EDETACHED);
    expect("JNI_EVERSION", jni::kEVersion, JNI_EVERSION);
    expect("JNI_ENOMEM", jni::kENoMem, JNI_ENOMEM);
    expect("JNI_EEXIST", jni::kEExist, JNI_EEXIST);
    expect("JNI_EINVAL", jni::kEInval, JNI_EINVAL);
    // Sizes and field offsets must match so that our structures hold the same bytes as the
    // header's structures.
    expect("sizeof JavaVMOption", sizeof(jni::JavaVMOption), sizeof(JavaVMOption));
    expect("sizeof JavaVMInitArgs", sizeof(jni::JavaVMInitArgs), sizeof(JavaVMInitArgs));
    expect("JavaVMInitArgs.nOptions", offsetof(jni::JavaVMInitArgs, nOptions), offsetof(JavaVMInitArgs, nOptions));
    expect("JavaVMInitArgs.options", offsetof(jni::JavaVMInitArgs, options), offsetof(JavaVMInitArgs, options));
    expect("JavaVMInitArgs.ignoreUnrecognized", offsetof(jni::JavaVMInitArgs, ignoreUnrecognized),
           offsetof(JavaVMInitArgs, ignoreUnrecognized));
    expect("sizeof jchar", sizeof(jni::jchar), sizeof(jchar));
    expect("sizeof jint", sizeof(jni::jint), sizeof(jint));
    expect("sizeof jboolean", sizeof(jni::jboolean), sizeof(jboolean));
    // Checks the pointer width our option string uses against char* on this build.
    expect("pointer size", sizeof(jni::JavaVMOption::optionString), sizeof(char*));
    // 8 * sizeof(void*) prints 32 or 64.
    if (failures == 0) std::printf("JNI layout matches jni.h (%zu-bit)\n", 8 * sizeof(void*));
    return failures == 0 ? 0 : 1;
}
