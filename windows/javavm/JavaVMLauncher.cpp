#include "windows/javavm/JavaVMLauncher.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/CommandLine.h"
#include "common/ConfigFormat.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "common/VmFailure.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/config/UserLogs.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/javavm/UncaughtException.h"
#include "windows/safety/PlantedInputs.h"
#include "windows/system/Paths.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"

namespace {

jni::VM* javaVm = nullptr;
jni::Env* javaEnv = nullptr;

// The option list handed to the VM; it lives as long as the process.
TextList* vmOptions = nullptr;

void (*vmStartFailureHandler)() = nullptr;

// What the VM prints while it is being created is kept for the message
// that says why it did not start; once it runs, its output goes to
// standard error, where the VM would write it.
constexpr size_t kKeptVmOutput = 64 * 1024;
volatile LONG creatingVm = 0;
CRITICAL_SECTION vmOutputLock;
NarrowText* vmStartOutput = nullptr;
// The -Xmx in force, named when the heap could not be reserved.
const char* heapOption = nullptr;
// Where the VM writes its report when it crashes, and the log folder that
// holds it unless the configuration or the user named another place.
NarrowText* crashReportPath = nullptr;
NarrowText* crashReportFolder = nullptr;

jni::jint QUARN_JNICALL vmVfprintfHook(FILE*, const char* format, va_list arguments) {
    char text[4096];
    int length = _vsnprintf(text, sizeof text - 1, format, arguments);
    if (length < 0 || length > static_cast<int>(sizeof text - 1)) length = sizeof text - 1;
    text[length] = '\0';
    if (InterlockedCompareExchange(&creatingVm, 0, 0)) {
        EnterCriticalSection(&vmOutputLock);
        if (vmStartOutput->size() + static_cast<size_t>(length) <= kKeptVmOutput)
            appendTo(*vmStartOutput, text, static_cast<size_t>(length));
        LeaveCriticalSection(&vmOutputLock);
    } else {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
    }
    return length;
}

// The VM did not start: says why (the result of JNI_CreateJavaVM, or the
// exit code it ended with while starting, and what it printed meanwhile)
// and ends the process.
[[noreturn]] void failVmStart(int result, bool exited, bool missing = false) {
    InterlockedExchange(&creatingVm, 0);
    EnterCriticalSection(&vmOutputLock);
    const NarrowText detail = missing ? NarrowText(kNoCreateJavaVmDetail)
                                      : vmStartFailureDetail(result, exited, heapOption, vmStartOutput->c_str());
    if (!vmStartOutput->empty()) trace({"the VM printed:\r\n", vmStartOutput->c_str()});
    LeaveCriticalSection(&vmOutputLock);
    trace({"the VM could not be created: ", detail.c_str()});
    if (vmStartFailureHandler) vmStartFailureHandler();
    NarrowText message(configString(config::kMsgJvmNotStarted));
    appendTo(message, "\r\n\r\n");
    appendTo(message, detail.c_str());
    showMessage(message.c_str());
    endProcess(exited && result != 0 ? static_cast<unsigned>(result) : 1);
}

// The program ends the process: the VM's own C runtime would end it
// without the launcher's exit processing, so the clean-up runs here. While
// the VM is still being created, an end means it refused to start.
void QUARN_JNICALL vmExitHook(jni::jint code) {
    if (InterlockedCompareExchange(&creatingVm, 0, 0)) failVmStart(code, true);
    endProcess(static_cast<unsigned>(code));
}

// The VM crashed and has written its report; it aborts the process when
// this returns, so the message and the clean-up come first. The process
// then ends without the libraries' detach code, which a crashed VM may not
// survive.
void QUARN_JNICALL vmAbortHook() {
    const char* report = crashReportPath ? crashReportPath->c_str() : "";
    trace({"the VM aborted; its report: ", report});
    // The folder stays bounded; pruned here, where a report was added, not
    // at every start.
    if (crashReportFolder) keepNewestCrashReports(crashReportFolder->c_str());
    keepFailureAccount();
    const WideText file = wideOfCodePage(report, CP_ACP);
    const WidePlaceholder values[] = {{u"%FILE%", file.c_str()}};
    showWideConfigMessage(config::kWideVmCrashed, values, 1);
    runProcessEndCleanup();
    TerminateProcess(GetCurrentProcess(), 1);
}

// Unless the configuration or the user names one, the VM's crash report
// goes into the launcher's log folder.
void addCrashReportOption(TextList& options) {
    const char kErrorFile[] = "-XX:ErrorFile=";
    const char* given = nullptr;
    for (const NarrowText& option : options)
        if (std::strncmp(option.c_str(), kErrorFile, sizeof kErrorFile - 1) == 0)
            given = option.c_str() + sizeof kErrorFile - 1;
    NarrowText path;
    if (given) {
        appendTo(path, given);
    } else {
        char folder[kPathCapacity];
        if (!userLogFolder(folder)) return;
        crashReportFolder = new NarrowText(folder);
        appendTo(path, folder);
        appendTo(path, kCrashReportPattern);
        NarrowText option(kErrorFile);
        appendTo(option, path.c_str());
        options.push_back(static_cast<NarrowText&&>(option));
    }
    // The VM names the report by its process: this one.
    char pid[16] = "";
    appendDecimal(pid, sizeof pid, static_cast<long>(GetCurrentProcessId()));
    replaceAll(path, "%p", pid);
    crashReportPath = new NarrowText(static_cast<NarrowText&&>(path));
}

void split(const char* text, const char* prefix, TextList& list, const char** rest = nullptr) {
    const SplitResult result = splitArguments(text, prefix, list);
    if (result.unclosedQuote) failWithMessage({config::kMsgWrongParameterUsage});
    if (rest) *rest = result.rest;
}

NarrowText property(const char* name, const char* value) {
    NarrowText option("-D");
    appendTo(option, name);
    appendTo(option, "=");
    appendTo(option, value);
    return option;
}

void appendElement(NarrowText& option, const char* element) {
    appendTo(option, element);
    appendTo(option, ";");
}

bool appendResolved(NarrowText& option, const char* path, char (&resolved)[kPathCapacity]) {
    if (!resolveAgainstLauncher(resolved, path)) return false;
    appendElement(option, resolved);
    return true;
}

bool appendArchives(NarrowText& option, const char* directory, const char* extension, const char* order = "") {
    if (!fileExists(directory)) return false;
    std::vector<NarrowText> names = listFiles(directory, extension);
    orderAsListed(names, order);
    for (const NarrowText& name : names) {
        NarrowText path(directory);
        appendTo(path, "\\");
        appendTo(path, name.c_str());
        char resolved[kPathCapacity];
        appendResolved(option, path.c_str(), resolved);
    }
    return true;
}

void appendRuntimeJar(NarrowText& option) {
    if (productKind != 'i') return;
    char directory[kPathCapacity];
    makeFullPath(directory, configString(config::kInstallationDirectory));
    appendTo(option, directory);
    // An empty installation directory gives the launcher's directory,
    // which already ends with a backslash.
    const size_t length = std::strlen(directory);
    const bool separated = length > 0 && directory[length - 1] == '\\';
    appendElement(option, separated ? ".ostraline\\oslruntime.jar" : "\\.ostraline\\oslruntime.jar");
}

void appendConfiguredEntries(NarrowText& option) {
    NarrowText entries(configString(config::kClassPath));
    char* cursor = entries.data() ? entries.data() : const_cast<char*>("");
    while (const char* item = nextListItem(cursor, ';')) {
        const char kind = item[0];
        const bool required = item[0] && item[1] == '1';
        const char* value = item[0] && item[1] ? item + 2 : "";
        bool found = false;
        char resolved[kPathCapacity];
        switch (kind) {
        case 'A':
        case 'D':
            // A path too long to resolve cannot exist.
            found = appendResolved(option, value, resolved) && fileExists(resolved);
            break;
        case 'E': {
            NarrowText variable;
            const bool set = environmentValue(value, variable);
            if (!set || variable.empty()) {
                if (required && !set && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                    failWithMessage({config::kMsgEnvVarUndefined, "%ENV_VAR_NAME%", value});
                continue;
            }
            if (variable.size() >= kPathCapacity) break;  // too long to be a path list: not found
            size_t size = variable.size();
            const char* start = variable.c_str();
            if (size >= 2 && start[0] == '"' && start[size - 1] == '"') {
                ++start;
                size -= 2;
            }
            appendTo(option, start, size);
            if (size == 0 || start[size - 1] != ';') appendTo(option, ";");
            found = true;
            break;
        }
        case 'S':
            if (resolveAgainstLauncher(resolved, value)) {
                const bool jars = appendArchives(option, resolved, "jar");
                const bool zips = appendArchives(option, resolved, "zip");
                found = jars || zips;
            }
            break;
        default:
            break;
        }
        if (required && !found && (kind == 'A' || kind == 'D' || kind == 'S'))
            failWithMessage({config::kMsgFileNotFound, "%FILE_NAME%", value});
    }
}

void addOptionsFile(TextList& options) {
    wchar_t path[kPathCapacity];
    if (!launcherPathWide(path)) return;
    const size_t length = std::wcslen(path);
    const wchar_t suffix[] = L".vmoptions";
    if (length + sizeof suffix / sizeof *suffix > kPathCapacity) return;
    std::wmemcpy(path + length, suffix, sizeof suffix / sizeof *suffix);
    FILE* file = _wfopen(path, L"rt");
    if (!file) return;
    // Asked only of a file that is there: the question costs the shell's
    // library at every start otherwise.
    if (!filesBesideLauncherTrusted()) {
        std::fclose(file);
        return;
    }
    char line[8192];
    while (std::fgets(line, sizeof line, file)) {
        size_t size = std::strlen(line);
        while (size > 0 && (line[size - 1] == '\r' || line[size - 1] == '\n')) line[--size] = '\0';
        options.emplace_back(line, size);
    }
    std::fclose(file);
}

// Each argument as a Java string: UTF-8 to UTF-16, every character kept.
jni::jstring javaString(jni::Env* env, const char* utf8) {
    const WideText wide = wideOfCodePage(utf8, CP_UTF8);
    if (wide.empty() && utf8[0]) return nullptr;
    return jni::envFunction<jni::NewStringFunction>(env, jni::kNewString)(
        env, reinterpret_cast<const jni::jchar*>(wide.c_str()), static_cast<jni::jsize>(wide.size()));
}

// main ended with an exception: the thread's handler sees it first, as
// under java.exe (the default one prints it to standard error); then the
// user does, and the whole account goes into the trace. As java.exe does,
// the VM is destroyed (it waits for the program's other threads) and the
// exit code is 1.
[[noreturn]] void failWithUncaughtException(jni::jthrowable thrown) {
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

void runMainClass(const TextList& programArguments) {
    NarrowText className(configString(config::kMainClass));
    for (char* at = className.data(); at && *at; ++at)
        if (*at == '.') *at = '/';

    auto findClass = jni::envFunction<jni::FindClassFunction>(javaEnv, jni::kFindClass);
    jni::jclass mainClass = findClass(javaEnv, className.c_str());
    if (!mainClass) failWithMessage({config::kMsgMainClassNotFound});
    jni::jmethodID main = jni::envFunction<jni::GetStaticMethodIDFunction>(javaEnv, jni::kGetStaticMethodID)(
        javaEnv, mainClass, "main", "([Ljava/lang/String;)V");
    if (!main) failWithMessage({config::kMsgMainMethodNotFound});

    // The configured arguments are in the code page, the command line's in
    // UTF-8: both go to main as UTF-8.
    TextList arguments;
    const NarrowText configured = utf8OfAnsi(configString(config::kMainArguments));
    split(configured.c_str(), nullptr, arguments);
    for (const NarrowText& argument : programArguments) arguments.emplace_back(argument.c_str(), argument.size());

    jni::jclass stringClass = findClass(javaEnv, "java/lang/String");
    jni::jobjectArray array = stringClass ? jni::envFunction<jni::NewObjectArrayFunction>(javaEnv, jni::kNewObjectArray)(
                                                javaEnv, static_cast<jni::jsize>(arguments.size()), stringClass, nullptr)
                                          : nullptr;
    // Without the array or one of its strings main cannot be called as
    // configured: the launch fails before main runs.
    if (!array) failWithMessage({config::kMsgJvmNotStarted});
    auto setElement = jni::envFunction<jni::SetObjectArrayElementFunction>(javaEnv, jni::kSetObjectArrayElement);
    for (size_t index = 0; index < arguments.size(); ++index) {
        jni::jstring text = javaString(javaEnv, arguments[index].c_str());
        if (!text) failWithMessage({config::kMsgJvmNotStarted});
        setElement(javaEnv, array, static_cast<jni::jsize>(index), text);
    }

    programStarted = true;
    jni::envFunction<jni::CallStaticVoidMethodFunction>(javaEnv, jni::kCallStaticVoidMethod)(javaEnv, mainClass,
                                                                                            main, array);
    if (jni::jthrowable thrown =
            jni::envFunction<jni::ExceptionOccurredFunction>(javaEnv, jni::kExceptionOccurred)(javaEnv))
        failWithUncaughtException(thrown);
}

}  // namespace

TextList buildLauncherProperties(const char* commFile, const char* semaphoreName) {
    TextList properties;
    if (commFile) properties.push_back(property("quarn.commFile", commFile));
    if (semaphoreName) properties.push_back(property("quarn.semaphoreName", semaphoreName));
    if (manualMode) properties.push_back(property("quarn.manualJre", "true"));
    return properties;
}

NarrowText buildClassPathOption(const char* payloadDirectory) {
    NarrowText option("-Djava.class.path=\";");
    // The payload's archives in the order the configuration lists them.
    const char* payloadNames = configString(config::kPayloadFileNames);
    appendArchives(option, payloadDirectory, "jar", payloadNames);
    appendArchives(option, payloadDirectory, "zip", payloadNames);
    appendRuntimeJar(option);
    appendConfiguredEntries(option);
    appendTo(option, "\"");
    return option;
}

void buildVmInitArgs(const TextList& properties, const char* payloadDirectory, const TextList& javaOptions,
                     jni::jint version, jni::JavaVMInitArgs& arguments) {
    vmOptions = new TextList;
    TextList& options = *vmOptions;
    for (const NarrowText& property : properties) options.emplace_back(property.c_str(), property.size());
    // The user's options file comes before the configured parameters, or,
    // where the configuration lets the user override, after them: the VM
    // takes the last of two options that set the same thing.
    const bool userOverrides = configInt(config::kUserOptionsOverride) != 0;
    if (!userOverrides) addOptionsFile(options);
    options.push_back(buildClassPathOption(payloadDirectory));

    char launcherDirectory[kPathCapacity];
    resolveAgainstLauncher(launcherDirectory, "");
    NarrowText parameters(configString(config::kVmParameters));
    substituteVariables(parameters, launcherDirectory, payloadDirectory);
    split(parameters.c_str(), nullptr, options);
    if (userOverrides) addOptionsFile(options);

    // The command line is UTF-8; the VM takes its options in the code page.
    for (const NarrowText& option : javaOptions) options.push_back(ansiOfUtf8(option.c_str()));

    addCrashReportOption(options);
    for (const NarrowText& option : options) trace({"  VM option: ", option.c_str()});

    // The hooks come last, behind every configured option.
    constexpr size_t kHooks = 3;
    auto* array = new jni::JavaVMOption[options.size() + kHooks];
    std::vector<const char*> texts;
    for (size_t i = 0; i < options.size(); ++i) {
        array[i] = {const_cast<char*>(options[i].c_str()), nullptr};
        texts.push_back(options[i].c_str());
    }
    heapOption = maximumHeapOption(texts.data(), texts.size());
    jni::JavaVMOption* hooks = array + options.size();
    hooks[0] = {const_cast<char*>(jni::kExitHookOption),
                reinterpret_cast<void*>(static_cast<jni::ExitHookFunction>(vmExitHook))};
    hooks[1] = {const_cast<char*>(jni::kVfprintfHookOption),
                reinterpret_cast<void*>(static_cast<jni::VfprintfHookFunction>(vmVfprintfHook))};
    hooks[2] = {const_cast<char*>(jni::kAbortHookOption),
                reinterpret_cast<void*>(static_cast<jni::AbortHookFunction>(vmAbortHook))};
    arguments.version = version;
    arguments.nOptions = static_cast<jni::jint>(options.size() + kHooks);
    arguments.options = array;
    arguments.ignoreUnrecognized = 1;
}

void launchJavaApplication(jni::jint version, const char* commandLine, const char* commFile,
                           const char* semaphoreName, const char* payloadDirectory) {
    const TextList properties = buildLauncherProperties(commFile, semaphoreName);
    // Split as every Windows program splits its command line, unless the
    // configuration keeps the launcher's own rules.
    const bool windowsRules = std::strcmp(configString(config::kCommandLineRules), "windows") == 0;
    const LaunchArguments given =
        splitLaunchArguments(commandLine, windowsRules, configInt(config::kPassJOptions) != 0);
    if (given.unclosedQuote) failWithMessage({config::kMsgWrongParameterUsage});
    jni::JavaVMInitArgs arguments = {};
    buildVmInitArgs(properties, payloadDirectory, given.javaOptions, version, arguments);
    auto create = reinterpret_cast<jni::CreateJavaVMFunction>(reinterpret_cast<void*>(createJavaVmAddress()));
    traceUtf8({"creating the VM; program arguments: ", commandLine});
    trace({"  split by ", windowsRules ? "Windows'" : "the launcher's", " rules"});
    for (const NarrowText& argument : given.program) traceUtf8({"  program argument: ", argument.c_str()});
    InitializeCriticalSection(&vmOutputLock);
    vmStartOutput = new NarrowText;
    if (!create) failVmStart(jni::kErr, false, true);
    InterlockedExchange(&creatingVm, 1);
    const jni::jint created = create(&javaVm, &javaEnv, &arguments);
    if (created != jni::kOk) failVmStart(created, false);
    InterlockedExchange(&creatingVm, 0);
    // What the VM printed while starting, when it started all the same
    // (warnings), is written as it would have been.
    if (!vmStartOutput->empty()) {
        trace({"the VM printed:\r\n", vmStartOutput->c_str()});
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), vmStartOutput->c_str(), static_cast<DWORD>(vmStartOutput->size()),
                  &written, nullptr);
    }
    trace({"calling ", configString(config::kMainClass), ".main"});
    runMainClass(given.program);
    trace({"main returned"});
    jni::vmFunction<jni::DestroyJavaVMFunction>(javaVm, jni::kDestroyJavaVM)(javaVm);
}

void setVmStartFailureHandler(void (*handler)()) { vmStartFailureHandler = handler; }
