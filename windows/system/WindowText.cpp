/*
 * Centres a window over its parent or the desktop, and puts UTF-16 text into dialog items and
 * window titles. On first use the setters look up the wide user32 calls, only on an NT platform,
 * and keep them. Without those calls, the text is converted with wcstombs into an 8192-byte buffer
 * and passed to the narrow call.
 */
#include "windows/system/WindowText.h"

#include <cstdlib>

namespace {

using SetDlgItemTextWFunction = BOOL(WINAPI*)(HWND, int, LPCWSTR);
using SetWindowTextWFunction = BOOL(WINAPI*)(HWND, LPCWSTR);

bool wideCallsBound = false;
SetDlgItemTextWFunction setDlgItemTextW = nullptr;
SetWindowTextWFunction setWindowTextW = nullptr;

// Bound once, on the main thread, before any other thread exists.
void bindWideCalls() {
    if (wideCallsBound) return;
    // The flag is set before the checks, so a failed probe is not repeated and the pointers stay
    // null, choosing the narrow path.
    wideCallsBound = true;
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return;
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    setDlgItemTextW = reinterpret_cast<SetDlgItemTextWFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetDlgItemTextW")));
    setWindowTextW = reinterpret_cast<SetWindowTextWFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetWindowTextW")));
}

// wcstombs stops at a character the code page cannot hold; what came
// before it is still shown.
void toNarrow(char (&out)[8192], const wchar_t* text) {
    size_t written = std::wcstombs(out, text, sizeof out - 1);
    if (written == static_cast<size_t>(-1)) written = 0;
    // written is at most 8191 here, so the terminator always fits; ten converted bytes put it at
    // out[10].
    out[written < sizeof out ? written : sizeof out - 1] = '\0';
}

}  // namespace

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version query uses the 148-byte structure");

void centerWindow(HWND window) {
    HWND reference = GetParent(window);
    if (!reference) reference = GetDesktopWindow();
    RECT outer = {};
    RECT own = {};
    GetWindowRect(reference, &outer);
    GetWindowRect(window, &own);
    // A 1000-pixel-wide reference at left 0 and a 400-pixel window give x = (1000 - 400) / 2 =
    // 300.
    const int x = outer.left + ((outer.right - outer.left) - (own.right - own.left)) / 2;
    const int y = outer.top + ((outer.bottom - outer.top) - (own.bottom - own.top)) / 2;
    // SWP_NOSIZE makes the zero size ignored; the null insert-after handle means HWND_TOP.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE);
}

void setDlgItemTextWide(HWND dialog, int controlId, const wchar_t* text) {
    bindWideCalls();
    if (setDlgItemTextW) {
        setDlgItemTextW(dialog, controlId, text);
        return;
    }
    char narrow[8192];
    toNarrow(narrow, text);
    SetDlgItemTextA(dialog, controlId, narrow);
}

void setWindowTextWide(HWND window, const wchar_t* text) {
    bindWideCalls();
    if (setWindowTextW) {
        setWindowTextW(window, text);
        return;
    }
    char narrow[8192];
    toNarrow(narrow, text);
    SetWindowTextA(window, narrow);
}
