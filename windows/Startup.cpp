// Entry point, progress dialog and the worker thread that runs the launch.
#include <windows.h>
#include <commctrl.h>

#include "../common/CommandLine.h"
#include "../common/MessageText.h"
#include "../resources/ResourceIds.h"
#include "Configuration.h"
#include "LaunchState.h"
#include "Messages.h"
#include "JavaVMLauncher.h"
#include "Payload.h"
#include "WinLoader.h"
#include "WindowText.h"

#include <cstdlib>
#include <direct.h>

namespace {

void setProgressRange(HWND dialog, int maximum) {
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, maximum));
}

DWORD WINAPI launchWorker(void* parameter) {
    HWND dialog = static_cast<HWND>(parameter);
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);

    clearPendingDeletions();
    extractPayload(payloadDirectory);
    _chdir(payloadDirectory);
    // The payload directory goes on every end of the process: the C
    // runtime's exit processing, a fatal message, or the program's
    // System.exit through the VM's exit hook.
    setProcessEndCleanup(deletePayloadAtExit);
    std::atexit(runProcessEndCleanup);

    // A runtime archive that came with the payload is unpacked instead of
    // searching for an installed VM.
    char archive[kPathCapacity];
    const bool haveArchive =
        _fullpath(archive, "jre.tar.gz", sizeof archive) != nullptr && fileExists(archive);
    // Without a VM (or on /manual) the user chooses between downloading and
    // locating one; until that choice exists the launch goes on and
    // reports the missing VM.
    if (!haveArchive && !manualMode) selectJavaVm(false, nullptr, false);

    progressMaximum = haveArchive ? 150 : 80;
    progressPosition = haveArchive ? 100 : 0;
    setProgressRange(dialog, progressMaximum);

    if (!launchJavaApplication(jni::kVersion1_2, launchArguments, nullptr, nullptr, payloadDirectory))
        failWithMessage({config::kMsgJvmNotStarted});
    return 0;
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

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    InitCommonControls();
    loadConfiguration();
    moduleInstance = instance;

    launchArguments = argumentTail(GetCommandLineA());
    manualMode = isManualSwitch(launchArguments);

    if (registerDialogClass())
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, progressDialogProc, 0);
    else
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, progressDialogProc, 0);
    return 0;
}
