// The choice offered when no suitable VM was found (or /manual asked for
// it): download a runtime, locate a java.exe, or cancel.
#pragma once

#include <windows.h>

// Set before the dialog shows: a download URL is configured.
extern bool downloadOffered;

// Dialog procedure of template 104. The dialog ends with IDC_DOWNLOAD, or
// with IDC_LOCATE once a located VM is selected; Cancel, Escape and the
// close box end the process (exit code 1).
INT_PTR CALLBACK choiceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Lets the user pick a java.exe with the open-file dialog, selects it (its
// messages shown when it does not do) and records it among the located VMs.
bool locateJava(HWND choiceDialog);
