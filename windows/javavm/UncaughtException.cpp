#include "windows/javavm/UncaughtException.h"

#include <windows.h>

#include "common/ArgumentText.h"
#include "common/ConfigFormat.h"
#include "common/VmFailure.h"
#include "windows/config/Messages.h"
#include "windows/config/UserLogs.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"

namespace {

// How many causes and stack frames the account follows at most: enough
// for any real trace, and a bound for a cause chain that loops.
constexpr int kMostCauses = 32;
constexpr jni::jsize kMostFrames = 1024;

class ExceptionReader {
public:
    explicit ExceptionReader(jni::Env* env) : env_(env) {
        jni::jclass object = findClass("java/lang/Object");
        jni::jclass throwable = findClass("java/lang/Throwable");
        toString_ = method(object, "toString", "()Ljava/lang/String;");
        getStackTrace_ = method(throwable, "getStackTrace", "()[Ljava/lang/StackTraceElement;");
        getCause_ = method(throwable, "getCause", "()Ljava/lang/Throwable;");
    }

    void describe(jni::jthrowable thrown, WideText& account) {
        // getCause gives null for an exception that is its own cause; a
        // longer loop ends at the bound.
        for (int depth = 0; thrown && depth < kMostCauses; ++depth) {
            if (depth > 0) appendTo(account, u"Caused by: ");
            appendString(account, callObject(thrown, toString_));
            appendTo(account, u"\n");
            appendFrames(thrown, account);
            thrown = callObject(thrown, getCause_);
        }
    }

    // As Thread.dispatchUncaughtException does:
    // Thread.currentThread().getUncaughtExceptionHandler()
    //     .uncaughtException(thread, thrown).
    void dispatch(jni::jthrowable thrown) {
        jni::jclass threadClass = findClass("java/lang/Thread");
        jni::jclass handlerClass = findClass("java/lang/Thread$UncaughtExceptionHandler");
        if (!threadClass || !handlerClass) return;
        jni::jmethodID currentThread = jni::envFunction<jni::GetStaticMethodIDFunction>(env_, jni::kGetStaticMethodID)(
            env_, threadClass, "currentThread", "()Ljava/lang/Thread;");
        if (!settled(currentThread != nullptr)) return;
        jni::jobject thread = jni::envFunction<jni::CallStaticObjectMethodFunction>(env_, jni::kCallStaticObjectMethod)(
            env_, threadClass, currentThread);
        jni::jmethodID getHandler =
            method(threadClass, "getUncaughtExceptionHandler", "()Ljava/lang/Thread$UncaughtExceptionHandler;");
        jni::jobject handler = settled(thread != nullptr) ? callObject(thread, getHandler) : nullptr;
        jni::jmethodID uncaught =
            method(handlerClass, "uncaughtException", "(Ljava/lang/Thread;Ljava/lang/Throwable;)V");
        if (!handler || !uncaught) return;
        jni::envFunction<jni::CallVoidMethodFunction>(env_, jni::kCallVoidMethod)(env_, handler, uncaught, thread,
                                                                                thrown);
        // What the handler itself throws is ignored, as the VM ignores it.
        settled(true);
    }

private:
    // Clears an exception a call left; false when there was one or the
    // call gave nothing.
    bool settled(bool gotSomething) {
        if (jni::envFunction<jni::ExceptionCheckFunction>(env_, jni::kExceptionCheck)(env_)) {
            jni::envFunction<jni::ExceptionClearFunction>(env_, jni::kExceptionClear)(env_);
            return false;
        }
        return gotSomething;
    }

    jni::jclass findClass(const char* name) {
        jni::jclass found = jni::envFunction<jni::FindClassFunction>(env_, jni::kFindClass)(env_, name);
        return settled(found != nullptr) ? found : nullptr;
    }

    jni::jmethodID method(jni::jclass type, const char* name, const char* signature) {
        if (!type) return nullptr;
        jni::jmethodID found =
            jni::envFunction<jni::GetMethodIDFunction>(env_, jni::kGetMethodID)(env_, type, name, signature);
        return settled(found != nullptr) ? found : nullptr;
    }

    jni::jobject callObject(jni::jobject target, jni::jmethodID method) {
        if (!target || !method) return nullptr;
        jni::jobject result =
            jni::envFunction<jni::CallObjectMethodFunction>(env_, jni::kCallObjectMethod)(env_, target, method);
        return settled(result != nullptr) ? result : nullptr;
    }

    void appendString(WideText& text, jni::jstring string) {
        if (!string) {
            appendTo(text, u"(no description)");
            return;
        }
        const jni::jsize length =
            jni::envFunction<jni::GetStringLengthFunction>(env_, jni::kGetStringLength)(env_, string);
        const size_t size = text.size();
        if (length <= 0 || !text.resize(size + static_cast<size_t>(length))) return;
        jni::envFunction<jni::GetStringRegionFunction>(env_, jni::kGetStringRegion)(
            env_, string, 0, length, reinterpret_cast<jni::jchar*>(text.data() + size));
        // A string that could not be read leaves zeros: cut them.
        if (!settled(true)) text.resize(size);
        deleteLocal(string);
    }

    void appendFrames(jni::jthrowable thrown, WideText& account) {
        jni::jobjectArray frames = callObject(thrown, getStackTrace_);
        if (!frames) return;
        jni::jsize count = jni::envFunction<jni::GetArrayLengthFunction>(env_, jni::kGetArrayLength)(env_, frames);
        if (count > kMostFrames) count = kMostFrames;
        for (jni::jsize i = 0; i < count; ++i) {
            jni::jobject frame = jni::envFunction<jni::GetObjectArrayElementFunction>(env_, jni::kGetObjectArrayElement)(
                env_, frames, i);
            if (!settled(frame != nullptr)) break;
            appendTo(account, u"\tat ");
            appendString(account, callObject(frame, toString_));
            appendTo(account, u"\n");
            deleteLocal(frame);
        }
        deleteLocal(frames);
    }

    // The account reads many objects in one native frame: each local
    // reference goes once it is read.
    void deleteLocal(jni::jobject object) {
        if (object) jni::envFunction<jni::DeleteLocalRefFunction>(env_, jni::kDeleteLocalRef)(env_, object);
    }

    jni::Env* env_;
    jni::jmethodID toString_ = nullptr;
    jni::jmethodID getStackTrace_ = nullptr;
    jni::jmethodID getCause_ = nullptr;
};

}  // namespace

WideText handOverUncaughtException(jni::Env* env, jni::jthrowable thrown) {
    jni::envFunction<jni::ExceptionClearFunction>(env, jni::kExceptionClear)(env);
    ExceptionReader reader(env);
    WideText account;
    reader.describe(thrown, account);
    reader.dispatch(thrown);
    return account;
}

// main ended with an exception: the thread's handler sees it first, as
// under java.exe (the default one prints it to standard error); then the
// user does, and the whole account goes into the trace. As java.exe does,
// the VM is destroyed (it waits for the program's other threads) and the
// exit code is 1.
[[noreturn]] void failWithUncaughtException(jni::VM* javaVm, jni::Env* javaEnv, jni::jthrowable thrown) {
    const WideText account = handOverUncaughtException(javaEnv, thrown);
    if (tracing()) {
        NarrowText lines = codePageOfWide(reinterpret_cast<const wchar_t*>(account.c_str()), CP_UTF8);
        replaceAll(lines, "\n", "\r\n");
        traceUtf8({"main ended with an exception:\r\n", lines.c_str()});
    }
    keepFailureAccount();
    const WideText summary = exceptionSummary(account.c_str());
    const WidePlaceholder values[] = {{u"%EXCEPTION%", summary.c_str()}};
    showWideConfigMessage(config::kWideMainException, values, 1);
    jni::vmFunction<jni::DestroyJavaVMFunction>(javaVm, jni::kDestroyJavaVM)(javaVm);
    endProcess(1);
}
