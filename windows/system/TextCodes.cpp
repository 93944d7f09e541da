/*
 * Converts text between code pages through UTF-16, as Win32 has no direct conversion from one
 * narrow code page to another. Each conversion first asks for the size, then fills the buffer. A
 * failed size query, or a failed resize, gives empty text. Characters the target code page lacks
 * become its default character, since no flags are passed.
 */
#include "windows/system/TextCodes.h"

#include <windows.h>

WideText wideOfCodePage(const char* text, unsigned codePage) {
    WideText wide;
    const int units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    // units counts the terminator, so the text holds units - 1 characters.
    if (units > 0 && wide.resize(static_cast<size_t>(units - 1)))
        MultiByteToWideChar(codePage, 0, text, -1, reinterpret_cast<wchar_t*>(wide.data()), units);
    return wide;
}

NarrowText codePageOfWide(const wchar_t* text, unsigned codePage) {
    NarrowText narrow;
    const int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 0 && narrow.resize(static_cast<size_t>(bytes - 1)))
        WideCharToMultiByte(codePage, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

NarrowText utf8OfAnsi(const char* text) {
    const WideText wide = wideOfCodePage(text, CP_ACP);
    return codePageOfWide(reinterpret_cast<const wchar_t*>(wide.c_str()), CP_UTF8);
}

NarrowText ansiOfUtf8(const char* text) {
    const WideText wide = wideOfCodePage(text, CP_UTF8);
    return codePageOfWide(reinterpret_cast<const wchar_t*>(wide.c_str()), CP_ACP);
}
