#include "windows/javavm/JavaVMLauncher.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/CommandLine.h"
#include "common/ConfigFormat.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "common/VersionText.h"
#include "common/VmFailure.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/config/UserLogs.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/javavm/MainClass.h"
#include "windows/javavm/VmOptions.h"
#include "windows/javavm/WinLoader.h"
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
    // The launcher helper refused the main class, having said why.
    if (const MessageId refusal = mainClassRefusal()) failWithMessage({refusal});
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

}  // namespace

void buildVmInitArgs(const TextList& properties, const char* payloadDirectory, const TextList& javaOptions,
                     jni::jint version, int javaFeature, jni::JavaVMInitArgs& arguments) {
    vmOptions = new TextList(buildVmOptions(properties, payloadDirectory, javaOptions, javaFeature));
    TextList& options = *vmOptions;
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
    const int javaFeature = javaFeatureVersion(chosenJavaVersion());
    jni::JavaVMInitArgs arguments = {};
    buildVmInitArgs(properties, payloadDirectory, given.javaOptions, version, javaFeature, arguments);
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
    runProgram(javaVm, javaEnv, given.program, javaFeature);
    trace({"main returned"});
    jni::vmFunction<jni::DestroyJavaVMFunction>(javaVm, jni::kDestroyJavaVM)(javaVm);
}

void setVmStartFailureHandler(void (*handler)()) { vmStartFailureHandler = handler; }
