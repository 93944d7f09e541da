/*
 * Runs the configured main class on a VM that is already created. runProgram stores the VM and its
 * environment in this file's statics, which every helper here reads through call, so nothing else
 * in the file may run before it. It then starts the manifest's agent, finds main through the
 * runtime's LauncherHelper (or through FindClass when there is none), builds the String[] of
 * arguments, makes an instance when main is not static, and calls main. While the helper checks
 * the class, refusalMessage holds the message to show if the helper ends the process;
 * mainClassRefusal reads that value from outside.
 */
#include "windows/javavm/MainClass.h"

#include <windows.h>

#include "common/ConfigFormat.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/javavm/UncaughtException.h"
#include "windows/javavm/VmOptions.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"

namespace {

// Set only by runProgram; the helpers below reach JNI through javaEnv, and the exception path also
// needs javaVm to destroy the VM.
jni::VM* javaVm = nullptr;
jni::Env* javaEnv = nullptr;
// A MessageId held only for the length of the checkAndLoadMain call and 0 at every other time. It
// is written with InterlockedExchange and read with InterlockedCompareExchange, so a reader on
// another thread sees a whole value.
volatile LONG refusalMessage = 0;

// The signature of main(String[]); kMainWithoutArguments is the signature of main().
constexpr const char* kMainWithArguments = "([Ljava/lang/String;)V";
constexpr const char* kMainWithoutArguments = "()V";
// checkAndLoadMain's mode for a main class named on its own.
constexpr jni::jint kLoadByClassName = 1;

// Fetches the function in the environment's table at `slot` as a pointer of type Function, so the
// type given must match the slot.
template <typename Function>
Function call(jni::EnvSlot slot) {
    return jni::envFunction<Function>(javaEnv, slot);
}

bool exceptionPending() { return call<jni::ExceptionCheckFunction>(jni::kExceptionCheck)(javaEnv) != 0; }
void clearException() { call<jni::ExceptionClearFunction>(jni::kExceptionClear)(javaEnv); }

[[noreturn]] void failWithPendingException() {
    failWithUncaughtException(javaVm, javaEnv, call<jni::ExceptionOccurredFunction>(jni::kExceptionOccurred)(javaEnv));
}

// A class or method the runtime may lack: null, and nothing pending.
jni::jclass optionalClass(const char* name) {
    // A failed FindClass leaves an exception pending, and further JNI calls must not run over it,
    // so it is cleared here.
    jni::jclass found = call<jni::FindClassFunction>(jni::kFindClass)(javaEnv, name);
    if (!found) clearException();
    return found;
}
jni::jmethodID optionalStaticMethod(jni::jclass type, const char* name, const char* signature) {
    // A null type gives null without any JNI call, so optionalClass can feed this directly with no
    // check in between.
    jni::jmethodID found =
        type ? call<jni::GetStaticMethodIDFunction>(jni::kGetStaticMethodID)(javaEnv, type, name, signature) : nullptr;
    if (!found) clearException();
    return found;
}

// Each argument as a Java string: UTF-8 to UTF-16, every character kept.
jni::jstring javaString(const char* utf8) {
    const WideText wide = wideOfCodePage(utf8, CP_UTF8);
    // An empty conversion of a non-empty input means the conversion failed, and that gives null.
    // An empty input still yields a Java string of length 0.
    if (wide.empty() && utf8[0]) return nullptr;
    return call<jni::NewStringFunction>(jni::kNewString)(
        javaEnv, reinterpret_cast<const jni::jchar*>(wide.c_str()), static_cast<jni::jsize>(wide.size()));
}

// The agent of the manifest's Launcher-Agent-Class, started as java -jar
// starts it: through the runtime's instrumentation, with the main jar,
// before main. A runtime without java.instrument starts none, as java.
void startLauncherAgent(int javaFeature) {
    const char* agent = configString(config::kManifestLauncherAgent);
    if (!*agent) return;
    // For example, a feature release of 8 only traces and skips the agent.
    if (javaFeature < 9) {
        trace({"the manifest's Launcher-Agent-Class ", agent, " left out: the VM is older than 9"});
        return;
    }
    jni::jclass instrumentation = optionalClass("sun/instrument/InstrumentationImpl");
    jni::jmethodID loadAgent = optionalStaticMethod(instrumentation, "loadAgent", "(Ljava/lang/String;)V");
    if (!loadAgent) {
        trace({"the runtime has no java.instrument: the agent ", agent, " is not started"});
        return;
    }
    // The jar path is payloadDirectory, a backslash, and the configured main jar. It is converted
    // from the code page to UTF-8 and then, in javaString, to UTF-16.
    NarrowText jar(payloadDirectory);
    appendTo(jar, "\\");
    appendTo(jar, configString(config::kMainJar));
    trace({"starting the agent ", agent, " of ", jar.c_str()});
    jni::jstring path = javaString(utf8OfAnsi(jar.c_str()).c_str());
    if (!path) failWithMessage({config::kMsgJvmNotStarted});
    call<jni::CallStaticVoidMethodFunction>(jni::kCallStaticVoidMethod)(javaEnv, instrumentation, loadAgent, path);
    // An exception thrown by the agent ends the launch before main is looked up.
    if (exceptionPending()) failWithPendingException();
}

// Whether the system class loader has the class, loaded as the helper
// loads it: without running its initialisers.
bool classLoadable(jni::jstring name) {
    // Loads the class with initialize passed as 0 (false) through the system class loader. Any
    // exception along the way is cleared and counts as "not loadable", so the caller can go on to
    // the helper.
    auto callStatic = call<jni::CallStaticObjectMethodFunction>(jni::kCallStaticObjectMethod);
    jni::jclass classClass = optionalClass("java/lang/Class");
    jni::jclass loaderClass = optionalClass("java/lang/ClassLoader");
    jni::jmethodID forName = optionalStaticMethod(classClass, "forName",
                                                  "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    jni::jmethodID systemLoader = optionalStaticMethod(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    if (!forName || !systemLoader) return false;
    jni::jobject loader = callStatic(javaEnv, loaderClass, systemLoader);
    jni::jobject found = loader ? callStatic(javaEnv, classClass, forName, name, 0, loader) : nullptr;
    if (exceptionPending()) clearException();
    return found != nullptr;
}

// The defaults, static with arguments, are the only form that findMainDirectly looks up.
struct MainEntry {
    jni::jclass type = nullptr;
    jni::jmethodID method = nullptr;
    bool isStatic = true;
    bool withArguments = true;
};

// A static boolean of the helper, or `absent` where its release has none.
bool helperFlag(jni::jclass helper, const char* name, bool absent) {
    // A helper without the field leaves NoSuchFieldError pending; it is cleared and `absent` is
    // returned. Example: a helper with neither field gives isStatic true and withArguments true,
    // which is main(String[]).
    jni::jfieldID field =
        call<jni::GetStaticFieldIDFunction>(jni::kGetStaticFieldID)(javaEnv, helper, name, "Z");
    if (!field) {
        clearException();
        return absent;
    }
    return call<jni::GetStaticBooleanFieldFunction>(jni::kGetStaticBooleanField)(javaEnv, helper, field) != 0;
}

// Through the runtime's launcher helper: false when the runtime has none.
bool findMainThroughHelper(const char* className, MainEntry& entry) {
    jni::jclass helper = optionalClass("sun/launcher/LauncherHelper");
    jni::jmethodID check =
        optionalStaticMethod(helper, "checkAndLoadMain", "(ZILjava/lang/String;)Ljava/lang/Class;");
    if (!check) {
        trace({"the runtime has no launcher helper: FindClass and main"});
        return false;
    }
    jni::jstring name = javaString(utf8OfAnsi(className).c_str());
    if (!name) failWithMessage({config::kMsgJvmNotStarted});
    // The helper says what is missing in java's words and ends the
    // process; the message follows from whether the class is there.
    InterlockedExchange(&refusalMessage,
                        classLoadable(name) ? config::kMsgMainMethodNotFound : config::kMsgMainClassNotFound);
    jni::jclass mainClass = call<jni::CallStaticObjectMethodFunction>(jni::kCallStaticObjectMethod)(
        javaEnv, helper, check, 1, kLoadByClassName, name);
    InterlockedExchange(&refusalMessage, 0);
    if (exceptionPending()) failWithPendingException();
    if (!mainClass) failWithMessage({config::kMsgMainClassNotFound});
    // From release 21 main may be an instance method or take no
    // arguments; the helper has found which.
    entry.type = mainClass;
    entry.isStatic = helperFlag(helper, "isStaticMain", true);
    entry.withArguments = !helperFlag(helper, "noArgMain", false);
    const char* signature = entry.withArguments ? kMainWithArguments : kMainWithoutArguments;
    // Instance main is looked up with GetMethodID and static main with GetStaticMethodID, each
    // with the signature chosen from noArgMain.
    entry.method = entry.isStatic
                       ? call<jni::GetStaticMethodIDFunction>(jni::kGetStaticMethodID)(javaEnv, mainClass, "main", signature)
                       : call<jni::GetMethodIDFunction>(jni::kGetMethodID)(javaEnv, mainClass, "main", signature);
    if (!entry.method) failWithMessage({config::kMsgMainMethodNotFound});
    return true;
}

void findMainDirectly(const char* className, MainEntry& entry) {
    NarrowText slashed(className);
    // Turns dots into slashes for FindClass, so "a.b.Main" becomes "a/b/Main". The `at` test stops
    // the loop when data() gives null.
    for (char* at = slashed.data(); at && *at; ++at)
        if (*at == '.') *at = '/';
    entry.type = call<jni::FindClassFunction>(jni::kFindClass)(javaEnv, slashed.c_str());
    if (!entry.type) failWithMessage({config::kMsgMainClassNotFound});
    entry.method = call<jni::GetStaticMethodIDFunction>(jni::kGetStaticMethodID)(javaEnv, entry.type, "main",
                                                                                 kMainWithArguments);
    if (!entry.method) failWithMessage({config::kMsgMainMethodNotFound});
}

// The configured arguments are in the code page, the command line's in
// UTF-8: both go to main as UTF-8. Without the array or one of its
// strings main cannot be called as configured: the launch fails before
// main runs.
jni::jobjectArray mainArguments(const TextList& programArguments) {
    // The configured arguments come first, split by splitConfigured, and the program's arguments
    // follow in their order. Each is copied with its own length.
    TextList arguments;
    const NarrowText configured = utf8OfAnsi(configString(config::kMainArguments));
    splitConfigured(configured.c_str(), arguments);
    for (const NarrowText& argument : programArguments) arguments.emplace_back(argument.c_str(), argument.size());

    jni::jclass stringClass = call<jni::FindClassFunction>(jni::kFindClass)(javaEnv, "java/lang/String");
    // The array starts with null elements and is filled by index. With no arguments, main still
    // gets an empty array and not null.
    jni::jobjectArray array = stringClass ? call<jni::NewObjectArrayFunction>(jni::kNewObjectArray)(
                                                javaEnv, static_cast<jni::jsize>(arguments.size()), stringClass, nullptr)
                                          : nullptr;
    if (!array) failWithMessage({config::kMsgJvmNotStarted});
    auto setElement = call<jni::SetObjectArrayElementFunction>(jni::kSetObjectArrayElement);
    for (size_t index = 0; index < arguments.size(); ++index) {
        jni::jstring text = javaString(arguments[index].c_str());
        if (!text) failWithMessage({config::kMsgJvmNotStarted});
        setElement(javaEnv, array, static_cast<jni::jsize>(index), text);
    }
    return array;
}

}  // namespace

// A compare-exchange of 0 with 0 changes nothing and returns the current value; it is 0 whenever
// the helper is not checking a class.
MessageId mainClassRefusal() { return static_cast<MessageId>(InterlockedCompareExchange(&refusalMessage, 0, 0)); }

void runProgram(jni::VM* vm, jni::Env* env, const TextList& programArguments, int javaFeature) {
    javaVm = vm;
    javaEnv = env;
    startLauncherAgent(javaFeature);

    const char* className = configString(config::kMainClass);
    MainEntry entry;
    // The helper path returns false only when the runtime has no LauncherHelper. When it finds the
    // class or method missing, it goes to its failure calls and never reaches findMainDirectly.
    if (!findMainThroughHelper(className, entry)) findMainDirectly(className, entry);
    // The arguments are built only after main has been found, so a missing class is reported
    // before any argument is converted.
    jni::jobjectArray array = mainArguments(programArguments);

    jni::jobject instance = nullptr;
    if (!entry.isStatic) {
        // A main that is not static needs an object made with the class's no-argument constructor.
        jni::jmethodID constructor = call<jni::GetMethodIDFunction>(jni::kGetMethodID)(javaEnv, entry.type, "<init>", "()V");
        if (!constructor) failWithMessage({config::kMsgMainMethodNotFound});
        instance = call<jni::NewObjectFunction>(jni::kNewObject)(javaEnv, entry.type, constructor);
        // A null object here means the constructor threw, so the pending exception is reported as
        // main's.
        if (!instance) failWithPendingException();
    }
    trace({"calling ", className, entry.isStatic ? ".main" : ".main of a new instance",
           entry.withArguments ? "" : " (without arguments)"});
    // Set just before main is called, after every lookup above has succeeded.
    programStarted = true;
    // There is one call form for each combination of static or instance and with or without the
    // array.
    if (entry.isStatic && entry.withArguments)
        call<jni::CallStaticVoidMethodFunction>(jni::kCallStaticVoidMethod)(javaEnv, entry.type, entry.method, array);
    else if (entry.isStatic)
        call<jni::CallStaticVoidMethodFunction>(jni::kCallStaticVoidMethod)(javaEnv, entry.type, entry.method);
    else if (entry.withArguments)
        call<jni::CallVoidMethodFunction>(jni::kCallVoidMethod)(javaEnv, instance, entry.method, array);
    else
        call<jni::CallVoidMethodFunction>(jni::kCallVoidMethod)(javaEnv, instance, entry.method);
    // When main returns with nothing pending, runProgram returns normally.
    if (jni::jthrowable thrown = call<jni::ExceptionOccurredFunction>(jni::kExceptionOccurred)(javaEnv))
        failWithUncaughtException(javaVm, javaEnv, thrown);
}
