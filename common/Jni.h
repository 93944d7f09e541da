// The few declarations of the Java Native Interface that the launcher uses,
// written from JNI's published documentation: the invocation structures, and the
// slot numbers of the functions it calls in the JNIEnv and JavaVM function
// tables. A JNIEnv (and a JavaVM) is a pointer to a record whose first
// field points to its function table.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#if defined(_WIN32) && !defined(_WIN64)
#define QUARN_JNICALL __stdcall
#else
#define QUARN_JNICALL
#endif

namespace jni {

using jint = int32_t;
using jsize = jint;
using jboolean = uint8_t;
using jchar = uint16_t;
using jobject = void*;
using jclass = jobject;
using jstring = jobject;
using jobjectArray = jobject;
using jthrowable = jobject;
using jarray = jobject;
using jmethodID = void*;
using jfieldID = void*;

constexpr jint kVersion1_2 = 0x00010002;
// Results of JNI_CreateJavaVM.
constexpr jint kOk = 0;
constexpr jint kErr = -1;        // unknown error
constexpr jint kEDetached = -2;  // thread detached from the VM
constexpr jint kEVersion = -3;   // JNI version error
constexpr jint kENoMem = -4;     // not enough memory
constexpr jint kEExist = -5;     // a VM already exists in this process
constexpr jint kEInval = -6;     // invalid arguments

struct JavaVMOption {
    char* optionString;
    void* extraInfo;
};

struct JavaVMInitArgs {
    jint version;
    jint nOptions;
    JavaVMOption* options;
    jboolean ignoreUnrecognized;
};

struct Env {
    void* const* functions;
};
struct VM {
    void* const* functions;
};

// Slots of the JNIEnv function table (counted from 0; slots 0 to 3 are
// reserved).
enum EnvSlot : int {
    kFindClass = 6,
    kExceptionOccurred = 15,
    kExceptionDescribe = 16,
    kExceptionClear = 17,
    kDeleteLocalRef = 23,
    kNewObject = 28,
    kGetObjectClass = 31,
    kGetMethodID = 33,
    kCallObjectMethod = 34,
    kCallVoidMethod = 61,
    kGetStaticMethodID = 113,
    kCallStaticObjectMethod = 114,
    kCallStaticVoidMethod = 141,
    kGetStaticFieldID = 144,
    kGetStaticBooleanField = 146,
    kNewString = 163,
    kGetStringLength = 164,
    kGetArrayLength = 171,
    kNewObjectArray = 172,
    kGetObjectArrayElement = 173,
    kSetObjectArrayElement = 174,
    kGetStringRegion = 220,
    kExceptionCheck = 228,
    kEnvTableSize = 229,  // up to and including ExceptionCheck (228)
};

// Slots of the JavaVM (invocation interface) function table.
enum VmSlot : int {
    kDestroyJavaVM = 3,
    kVmTableSize = 8,
};

// The invocation option "exit" carries a hook in its extraInfo that the VM
// calls, instead of ending the process itself, when the program ends it
// (System.exit, Runtime.halt).
constexpr const char* kExitHookOption = "exit";
using ExitHookFunction = void(QUARN_JNICALL*)(jint code);
// "vfprintf": what the VM prints goes through this hook (its FILE* is the
// VM's own C runtime's, to be compared with nothing). "abort": called when
// the VM aborts (a crash, after its error report is written), before it
// ends the process.
constexpr const char* kVfprintfHookOption = "vfprintf";
using VfprintfHookFunction = jint(QUARN_JNICALL*)(FILE* stream, const char* format, va_list arguments);
constexpr const char* kAbortHookOption = "abort";
using AbortHookFunction = void(QUARN_JNICALL*)();

using CreateJavaVMFunction = jint(QUARN_JNICALL*)(VM** vm, Env** env, JavaVMInitArgs* arguments);
using FindClassFunction = jclass(QUARN_JNICALL*)(Env*, const char* name);
using ExceptionOccurredFunction = jthrowable(QUARN_JNICALL*)(Env*);
using ExceptionDescribeFunction = void(QUARN_JNICALL*)(Env*);
using GetStaticMethodIDFunction = jmethodID(QUARN_JNICALL*)(Env*, jclass, const char* name, const char* signature);
// Variadic, so the C calling convention whatever JNICALL says.
using CallStaticVoidMethodFunction = void (*)(Env*, jclass, jmethodID, ...);
using NewStringFunction = jstring(QUARN_JNICALL*)(Env*, const jchar* units, jsize length);
using NewObjectArrayFunction = jobjectArray(QUARN_JNICALL*)(Env*, jsize length, jclass, jobject initial);
using SetObjectArrayElementFunction = void(QUARN_JNICALL*)(Env*, jobjectArray, jsize index, jobject value);
using DestroyJavaVMFunction = jint(QUARN_JNICALL*)(VM*);
using ExceptionClearFunction = void(QUARN_JNICALL*)(Env*);
using ExceptionCheckFunction = jboolean(QUARN_JNICALL*)(Env*);
using DeleteLocalRefFunction = void(QUARN_JNICALL*)(Env*, jobject);
using GetObjectClassFunction = jclass(QUARN_JNICALL*)(Env*, jobject);
using GetMethodIDFunction = jmethodID(QUARN_JNICALL*)(Env*, jclass, const char* name, const char* signature);
using CallObjectMethodFunction = jobject (*)(Env*, jobject, jmethodID, ...);
using CallVoidMethodFunction = void (*)(Env*, jobject, jmethodID, ...);
using CallStaticObjectMethodFunction = jobject (*)(Env*, jclass, jmethodID, ...);
using NewObjectFunction = jobject (*)(Env*, jclass, jmethodID constructor, ...);
using GetStaticFieldIDFunction = jfieldID(QUARN_JNICALL*)(Env*, jclass, const char* name, const char* signature);
using GetStaticBooleanFieldFunction = jboolean(QUARN_JNICALL*)(Env*, jclass, jfieldID);
using GetStringLengthFunction = jsize(QUARN_JNICALL*)(Env*, jstring);
using GetStringRegionFunction = void(QUARN_JNICALL*)(Env*, jstring, jsize start, jsize length, jchar* into);
using GetArrayLengthFunction = jsize(QUARN_JNICALL*)(Env*, jarray);
using GetObjectArrayElementFunction = jobject(QUARN_JNICALL*)(Env*, jobjectArray, jsize index);

template <typename Function>
Function envFunction(Env* env, EnvSlot slot) {
    return reinterpret_cast<Function>(env->functions[slot]);
}
template <typename Function>
Function vmFunction(VM* vm, VmSlot slot) {
    return reinterpret_cast<Function>(vm->functions[slot]);
}

}  // namespace jni
