// Entry point, progress dialog and the worker thread that runs the launch.
#include <windows.h>
#include <commctrl.h>

#include "../common/ArgumentText.h"
#include "../common/CommandLine.h"
#include "../common/Immortal.h"
#include "../common/MessageText.h"
#include "../common/PeHeader.h"
#include "../resources/ResourceIds.h"
#include "ChoiceDialog.h"
#include "Configuration.h"
#include "LaunchState.h"
#include "Messages.h"
#include "JavaVMLauncher.h"
#include "LibraryLoading.h"
#include "Payload.h"
#include "RuntimeDownload.h"
#include "RuntimeStore.h"
#include "SingleInstance.h"
#include "RuntimeUnpack.h"
#include "TempSweep.h"
#include "TextCodes.h"
#include "Trace.h"
#include "WinLoader.h"
#include "WindowText.h"
#include "WindowWatcher.h"

#include <cstdlib>
#include <cwchar>
#include <direct.h>

namespace {

// The command line in UTF-8; launchArguments points into it, also while
// the exit processing runs beside the worker.
Immortal<NarrowText> commandLineUtf8;

// The system has Unicode window classes: the dialogs are made wide.
bool dialogsAreWide = false;

void setProgressRange(HWND dialog, int maximum) {
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, maximum));
}

// The choice dialog runs on the worker thread, owned by the progress dialog;
// a wide dialog where the system has them, like the progress dialog.
INT_PTR showChoiceDialog(HWND progressDialog) {
    if (dialogsAreWide)
        return DialogBoxParamW(moduleInstance, MAKEINTRESOURCEW(IDD_CHOICE), progressDialog, choiceDialogProc, 0);
    return DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(IDD_CHOICE), progressDialog, choiceDialogProc, 0);
}

// The launcher's folder has a name outside the code page and no short
// name: nothing the VM is given could name it.
[[noreturn]] void failWithLauncherFolder() {
    wchar_t folder[kPathCapacity];
    if (!launcherPathWide(folder)) folder[0] = L'\0';
    if (wchar_t* separator = std::wcsrchr(folder, L'\\')) *separator = L'\0';
    const WidePlaceholder values[] = {{u"%FOLDER%", reinterpret_cast<const char16_t*>(folder)}};
    failWithWideConfigMessage(config::kWideLauncherFolderUnusable, values, 1);
}

// A console launcher run by a script (standard input a pipe, a file or
// NUL) has nobody to click in a dialog.
bool standardInputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Says what the search looked for, and where the runtime could be
// downloaded, and fails.
[[noreturn]] void failWithoutChoice(const char* url) {
    trace({"no one at the console to choose: standard input is not a console"});
    NarrowText message(configString(config::kMsgNoJvm));
    const NarrowText searched = searchSummary(configString(config::kSearchList));
    if (!searched.empty()) {
        appendTo(message, "\r\nSearched: ");
        appendTo(message, searched.c_str());
    }
    if (url[0]) {
        appendTo(message, "\r\nDownload: ");
        appendTo(message, url);
    }
    showMessage(message.c_str());
    endProcess(1);
}

DWORD WINAPI launchWorker(void* parameter) {
    HWND dialog = static_cast<HWND>(parameter);
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);

    if (tracing()) {
        wchar_t launcher[kPathCapacity];
        const NarrowText name = codePageOfWide(launcherPathWide(launcher) ? launcher : L"", CP_UTF8);
        traceUtf8({"start: ", name.c_str(), " ", launchArguments});
    }
    if (!launcherPath()[0]) failWithLauncherFolder();
    cleanUpEarlierRuns();
    sweepRuntimeStore();
    // The payload directory goes on every end of the process from the
    // moment it exists: the C runtime's exit processing, a fatal message
    // (a payload file that cannot be written too), or the program's
    // System.exit through the VM's exit hook.
    setProcessEndCleanup(deletePayloadAtExit);
    std::atexit(runProcessEndCleanup);
    // The runtime this application keeps in the store comes first: no
    // search, no download, and its archive stays in the launcher.
    const bool storedRuntime = !manualMode && useStoredRuntime();
    extractPayload(payloadDirectory, storedRuntime ? kRuntimeArchiveName : nullptr);
    trace({"payload directory: ", payloadDirectory[0] ? payloadDirectory : "(none)"});
    _chdir(payloadDirectory);

    // A runtime archive that came with the payload is unpacked instead of
    // searching for an installed VM.
    char archive[kPathCapacity];
    bool haveArchive = !storedRuntime && _fullpath(archive, kRuntimeArchiveName, sizeof archive) != nullptr &&
                       fileExists(archive);
    bool downloaded = false;
    if (!storedRuntime && !haveArchive && (manualMode || !selectJavaVm(false, nullptr, false))) {
        const char* url = configString(config::kJreDownloadUrl);
        downloadOffered = url[0] != '\0';
        if (consoleFlavour) {
            if (!standardInputIsConsole()) failWithoutChoice(url);
            showProgressLine(L"Waiting for a choice in the dialog ...", true);
        }
        trace({manualMode ? "manual mode: " : "", "the choice dialog"});
        if (showChoiceDialog(dialog) == IDC_DOWNLOAD) {
            trace({"choice: Download from ", url});
            // The archive goes into the payload directory, whatever
            // folder the user browsed to before choosing Download.
            _chdir(payloadDirectory);
            downloadRuntime(dialog, url);
            haveArchive = downloaded = true;
        }
    }
    _chdir(payloadDirectory);

    progressMaximum = haveArchive ? 150 : 80;
    progressPosition = haveArchive ? 100 : 0;
    setProgressRange(dialog, progressMaximum);
    if (haveArchive) {
        trace({"unpacking the runtime archive ", archive});
        unpackRuntime(dialog, downloaded);
    }

    // A console program may run for hours without a window.
    if (!consoleFlavour) {
        HANDLE watcher = CreateThread(nullptr, 0, watchForApplicationWindow, dialog, 0, nullptr);
        SetThreadPriority(watcher, THREAD_PRIORITY_ABOVE_NORMAL);
    }

    openLibrarySearchForProgram();
    if (!launchJavaApplication(jni::kVersion1_2, launchArguments, nullptr, nullptr, payloadDirectory)) {
        if (!programStarted) discardStoredRuntime();
        failWithMessage({config::kMsgJvmNotStarted});
    }
    // main has returned and every non-daemon thread of the program has
    // ended: the run is over, even while the hidden progress dialog would
    // keep the process alive.
    endProcess(0);
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        centerWindow(dialog);
        setMessageOwner(dialog);
        setProgressRange(dialog, 100);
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
    loadConfiguration();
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
