// Runs the window watcher with a visible stand-in for the progress dialog
// and one poll a millisecond, so that its 600 polls take no minute.
//   alone        no other window: message 20014 on standard error, exit 1
//   with-window  a second visible window: prints where the bar stood once
//                the dialog was hidden
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "common/ConfigFormat.h"
#include "resources/ResourceIds.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/start/WindowWatcher.h"

int main(int argc, char** argv) {
    InitCommonControls();
    ConfigStore store;
    store.setNarrow(config::kExecutableType, NarrowText("2"));
    store.setWide(config::kWideMsgNoWindow, WideText(u"The VM did not start."));
    installConfiguration(std::move(store));

    HWND dialog = CreateWindowA("STATIC", "progress", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    HWND bar = CreateWindowA(PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 10, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PROGRESS_BAR)), nullptr, nullptr);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 80));
    progressMaximum = 80;
    progressPosition = 0;
    if (argc > 1 && std::strcmp(argv[1], "with-window") == 0)
        CreateWindowA("STATIC", "application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                      nullptr, nullptr);

    waitForApplicationWindow(dialog, 1);
    std::printf("progress dialog %s, bar at %d\n", IsWindowVisible(dialog) ? "shown" : "hidden",
                static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)));
    return 0;
}
