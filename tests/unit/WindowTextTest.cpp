/*
 * Tests centerWindow, which moves a window (keeping its size) to the centre of its owner or,
 * without an owner, of the desktop, and the wide-text setters, whose text must reach the window
 * unchanged. Each test makes hidden popup STATIC windows, checks their rectangles or text, and
 * destroys them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "windows/system/WindowText.h"

namespace {

HWND popup(HWND owner, int x, int y, int width, int height) {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, x, y, width, height, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

RECT rectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

TEST(CenterWindow, CentresOnTheOwnerWithTruncatingDivision) {
    // Owner at (100, 100), 200 by 100.
    HWND owner = popup(nullptr, 100, 100, 200, 100);
    // Larger than its owner: a negative offset, halved toward zero
    // ((200 - 300) / 2 = -50, (100 - 151) / 2 = -25).
    HWND large = popup(owner, 0, 0, 300, 151);
    centerWindow(large);
    RECT r = rectOf(large);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 75);
    EXPECT_EQ(r.right - r.left, 300);  // the size does not change
    EXPECT_EQ(r.bottom - r.top, 151);

    HWND small = popup(owner, 0, 0, 51, 21);
    centerWindow(small);
    r = rectOf(small);
    // (200 - 51) / 2 = 74 and (100 - 21) / 2 = 39, so the window lands at (174, 139).
    EXPECT_EQ(r.left, 100 + 149 / 2);
    EXPECT_EQ(r.top, 100 + 79 / 2);
    DestroyWindow(small);
    DestroyWindow(large);
    DestroyWindow(owner);
}

TEST(CenterWindow, CentresOnTheDesktopWithoutOwner) {
    HWND window = popup(nullptr, 0, 0, 120, 60);
    centerWindow(window);
    RECT desk = rectOf(GetDesktopWindow());
    RECT r = rectOf(window);
    EXPECT_EQ(r.left, desk.left + ((desk.right - desk.left) - 120) / 2);
    EXPECT_EQ(r.top, desk.top + ((desk.bottom - desk.top) - 60) / 2);
    DestroyWindow(window);
}

TEST(WideText, ReachesTheWindowUnchangedOnNt) {
    HWND window = popup(nullptr, 0, 0, 10, 10);
    // setDlgItemTextWide finds this child by its ID, 1003.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, window,
                                 reinterpret_cast<HMENU>(1003), GetModuleHandleW(nullptr), nullptr);
    const wchar_t* text = L"\u0416\u00e9 \u4e2d";  // not in any one ANSI code page
    setWindowTextWide(window, text);
    setDlgItemTextWide(window, 1003, text);
    wchar_t got[64] = {};
    GetWindowTextW(window, got, 64);
    EXPECT_EQ(std::wstring(got), text);
    GetDlgItemTextW(window, 1003, got, 64);
    EXPECT_EQ(std::wstring(got), text);
    DestroyWindow(window);
}

}  // namespace
