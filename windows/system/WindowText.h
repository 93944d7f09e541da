// Window placement and wide texts for the launcher's dialogs.
#pragma once

#include <windows.h>

// Centres a window on its parent, or on the desktop when it has none.
void centerWindow(HWND window);

// Put UTF-16 text into a dialog item or a window title: through the wide
// calls on NT-based Windows, converted to the ANSI code page elsewhere.
void setDlgItemTextWide(HWND dialog, int controlId, const wchar_t* text);
void setWindowTextWide(HWND window, const wchar_t* text);
