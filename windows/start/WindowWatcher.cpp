/*
 * Waits for the application's first visible window on the watcher thread. countProcessWindows
 * passes its process id and tally to the EnumWindows callback through file-scope variables, so
 * only one counter may run at a time. waitForApplicationWindow repeats the count and advances the
 * shared progressPosition on the bar through WindowWait. It ends the process with a message once
 * the wait expires, or hides the dialog when a second window appears.
 */
#include "windows/start/WindowWatcher.h"

#include <commctrl.h>

#include "common/ConfigFormat.h"
#include "common/WindowWait.h"
#include "resources/ResourceIds.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"

namespace {

// The enumeration callback gets no context of its own.
DWORD countedProcess = 0;
int countedWindows = 0;

BOOL CALLBACK countWindow(HWND window, LPARAM) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Windows of other processes and hidden windows of this one are not counted.
    if (owner == countedProcess && IsWindowVisible(window)) ++countedWindows;
    return TRUE;
}

}  // namespace

int countProcessWindows(DWORD processId) {
    countedProcess = processId;
    countedWindows = 0;
    EnumWindows(countWindow, 0);
    return countedWindows;
}

void waitForApplicationWindow(HWND progressDialog, DWORD pollMilliseconds) {
    // The wait starts from the bar's current position, so progress continues from where the
    // earlier launch steps left it.
    WindowWait wait(progressPosition, progressMaximum);
    // The progress dialog itself is one visible window; a second one is
    // the application's.
    while (countProcessWindows(GetCurrentProcessId()) <= 1) {
        if (wait.expired()) failWithWideMessage(config::kWideMsgNoWindow);
        if (wait.poll()) {
            progressPosition = wait.position();
            SendDlgItemMessageA(progressDialog, IDC_PROGRESS_BAR, PBM_SETPOS, progressPosition, 0);
        }
        Sleep(pollMilliseconds);
    }
    // The dialog is hidden rather than ended, so its modal loop in WinMain keeps the process alive
    // while the program runs.
    ShowWindow(progressDialog, SW_HIDE);
}

DWORD WINAPI watchForApplicationWindow(void* progressDialog) {
    waitForApplicationWindow(static_cast<HWND>(progressDialog), WindowWait::kPollMilliseconds);
    return 0;
}
