// start/: the process itself: the entry point, the progress dialog and
// the worker thread that runs the launch step by step, the single
// instance, the watch for the program's first window.
#include <windows.h>
#include <commctrl.h>

#include "common/ArgumentText.h"
#include "common/CommandLine.h"
#include "common/Immortal.h"
#include "common/MessageText.h"
#include "common/PeHeader.h"
#include "resources/ResourceIds.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/javavm/JavaVMLauncher.h"
#include "windows/javavm/WinLoader.h"
#include "windows/payload/Payload.h"
#include "windows/payload/TempSweep.h"
#include "windows/runtime/ArchiveExtraction.h"
#include "windows/runtime/RuntimeStep.h"
#include "windows/runtime/RuntimeStore.h"
#include "windows/safety/LibraryLoading.h"
#include "windows/start/SingleInstance.h"
#include "windows/start/WindowWatcher.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"
#include "windows/system/WindowText.h"

#include <cstdlib>
#include <cwchar>
#include <direct.h>

namespace {

// The command line in UTF-8; launchArguments points into it, also while
// the exit processing runs beside the worker.
Immortal<NarrowText> commandLineUtf8;

// The launcher's folder has a name outside the code page and no short
// name: nothing the VM is given could name it.
[[noreturn]] void failWithLauncherFolder() {
    wchar_t folder[kPathCapacity];
    if (!launcherPathWide(folder)) folder[0] = L'\0';
    if (wchar_t* separator = std::wcsrchr(folder, L'\\')) *separator = L'\0';
    const WidePlaceholder values[] = {{u"%FOLDER%", reinterpret_cast<const char16_t*>(folder)}};
    failWithWideConfigMessage(config::kWideLauncherFolderUnusable, values, 1);
}

void traceStart() {
    if (!tracing()) return;
    wchar_t launcher[kPathCapacity];
    const NarrowText name = codePageOfWide(launcherPathWide(launcher) ? launcher : L"", CP_UTF8);
    traceUtf8({"start: ", name.c_str(), " ", launchArguments});
}

// What earlier runs left behind: their payload directories, records and
// runtimes no longer used.
void sweepEarlierRuns() {
    cleanUpEarlierRuns();
    sweepRuntimeStore();
}

// Writes the payload into a fresh temporary directory, which becomes the
// working directory. True when the runtime store's runtime is selected:
// its archive is then left in the launcher.
bool unpackPayload() {
    // The payload directory goes on every end of the process from the
    // moment it exists: the return from WinMain, a fatal message (a payload
    // file that cannot be written too), or the program's System.exit
    // through the VM's exit hook.
    setProcessEndCleanup(deletePayloadAtExit);
    // The runtime this application keeps in the store comes first: no
    // search, no download, and its archive stays in the launcher.
    const bool storedRuntime = !manualMode && useStoredRuntime();
    extractPayload(payloadDirectory, storedRuntime ? kRuntimeArchiveName : nullptr);
    trace({"payload directory: ", payloadDirectory[0] ? payloadDirectory : "(none)"});
    _chdir(payloadDirectory);
    return storedRuntime;
}

// A console program may run for hours without a window: only the window
// flavour watches for the program's first window to close the dialog.
void watchForWindows(HWND dialog) {
    if (consoleFlavour) return;
    HANDLE watcher = CreateThread(nullptr, 0, watchForApplicationWindow, dialog, 0, nullptr);
    SetThreadPriority(watcher, THREAD_PRIORITY_ABOVE_NORMAL);
}

[[noreturn]] void launchProgram() {
    openLibrarySearchForProgram();
    setVmStartFailureHandler(discardStoredRuntime);
    launchJavaApplication(jni::kVersion1_2, launchArguments, nullptr, nullptr, payloadDirectory);
    // main has returned and every non-daemon thread of the program has
    // ended: the run is over, even while the hidden progress dialog would
    // keep the process alive.
    endProcess(0);
}

// The launch, step by step; each step ends the process, after saying why,
// when it cannot go on.
DWORD WINAPI launchWorker(void* parameter) {
    HWND dialog = static_cast<HWND>(parameter);
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
    traceStart();
    if (!launcherPath()[0]) failWithLauncherFolder();

    sweepEarlierRuns();
    const bool storedRuntime = unpackPayload();
    provideRuntime(dialog, storedRuntime);
    watchForWindows(dialog);
    launchProgram();
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        centerWindow(dialog);
        setMessageOwner(dialog);
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        setDlgItemTextWide(dialog, IDC_MESSAGE_TEXT, configWideString(config::kWideProgressText));
        setWindowTextWide(dialog, configWideString(config::kWideTitle));
        setDlgItemTextWide(dialog, IDCANCEL, configWideString(config::kWideCancelButton));
        CreateThread(nullptr, 0, launchWorker, dialog, 0, nullptr);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The class is registered as a Unicode class where the system has them, so
// that the dialog's title keeps every character of its wide configuration
// text; an ANSI dialog would pass the title through the ANSI code page.
// Returns true for the Unicode class.
bool registerDialogClass() {
    WNDCLASSW wideClass = {};
    wideClass.style = CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
    wideClass.lpfnWndProc = DefDlgProcW;
    wideClass.cbWndExtra = DLGWINDOWEXTRA;
    wideClass.hInstance = moduleInstance;
    wideClass.hIcon = LoadIconA(moduleInstance, APPLICATION_ICON);
    wideClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wideClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wideClass.lpszClassName = L"" DIALOG_CLASS;
    if (RegisterClassW(&wideClass)) return true;

    WNDCLASSA windowClass = {};
    windowClass.style = wideClass.style;
    windowClass.lpfnWndProc = DefDlgProcA;
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = moduleInstance;
    windowClass.hIcon = wideClass.hIcon;
    windowClass.hCursor = wideClass.hCursor;
    windowClass.hbrBackground = wideClass.hbrBackground;
    windowClass.lpszClassName = DIALOG_CLASS;
    RegisterClassA(&windowClass);
    return false;
}

// The flavour is the image's own subsystem: both are built from the same
// objects.
bool builtAsConsoleProgram(HINSTANCE instance) {
    const auto* image = reinterpret_cast<const unsigned char*>(instance);
    constexpr size_t kHeaderPage = 4096;
    const uint32_t signature = pe::signatureOffset(image, kHeaderPage);
    return signature != 0 && signature < kHeaderPage && pe::subsystemOf(image + signature, kHeaderPage - signature) == pe::kSubsystemConsole;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    restrictLibrarySearch();
    startTrace();
    InitCommonControls();
    consoleFlavour = builtAsConsoleProgram(instance);
    if (const char* failure = loadConfiguration()) failWithText(failure);
    moduleInstance = instance;
    keepSingleInstance();

    // UTF-8 from the wide command line: every character reaches main.
    *commandLineUtf8 = codePageOfWide(GetCommandLineW(), CP_UTF8);
    launchArguments = argumentTail(commandLineUtf8->c_str());
    manualMode = isManualSwitch(launchArguments);

    dialogsAreWide = registerDialogClass();
    if (consoleFlavour) {
        // The launch runs on a thread of its own, as with the dialog; the
        // worker ends the process with the program's exit code.
        HANDLE worker = CreateThread(nullptr, 0, launchWorker, nullptr, 0, nullptr);
        if (worker) WaitForSingleObject(worker, INFINITE);
        return 1;
    }
    if (dialogsAreWide)
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, progressDialogProc, 0);
    else
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, progressDialogProc, 0);
    // The progress dialog was closed: a success only once the program runs.
    return programStarted ? 0 : 1;
}
