// The wait for the Java application's first window, which then takes the
// place of the progress dialog.
#pragma once

#include <windows.h>

// Number of visible top-level windows of that process. Not reentrant: only
// the watcher thread counts.
int countProcessWindows(DWORD processId);

// Thread procedure: polls every 100 ms; when a second visible window of the
// process shows, hides the progress dialog and ends; after 600 polls
// without one, ends the process with message 20014.
DWORD WINAPI watchForApplicationWindow(void* progressDialog);

// The same wait with the pace between polls given.
void waitForApplicationWindow(HWND progressDialog, DWORD pollMilliseconds);
