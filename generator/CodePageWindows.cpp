// The text conversions on Windows, through the system's own code pages.
#include <windows.h>

#include <cstdio>

#include "CodePage.h"

namespace {

// The code page number of a name as the Linux build's iconv knows it:
// windows-1252, CP1252, 1252, ISO-8859-5, UTF-8, US-ASCII.
UINT codePageNumber(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto numberAfter = [&](const std::string& prefix) -> UINT {
        // Accepts one to five digits after the prefix and nothing else, so stoul cannot overflow;
        // any other shape gives 0.
        if (lower.compare(0, prefix.size(), prefix) != 0 || lower.size() == prefix.size() ||
            lower.size() - prefix.size() > 5 ||
            lower.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            return 0;
        return static_cast<UINT>(std::stoul(lower.substr(prefix.size())));
    };
    UINT number = 0;
    if (lower == "utf-8" || lower == "utf8") number = CP_UTF8;
    else if (lower == "us-ascii" || lower == "ascii") number = 20127;
    else if (UINT iso = numberAfter("iso-8859-"); iso >= 1 && iso <= 16) number = 28590 + iso;
    else if (UINT w = numberAfter("windows-")) number = w;
    else if (UINT cp = numberAfter("cp")) number = cp;
    else number = numberAfter("");
    // A number the system does not accept as a code page also gives 0, the unknown result.
    return number && IsValidCodePage(number) ? number : 0;
}

std::wstring wideOf(const std::string& utf16le) {
    // Two bytes make one unit, low byte first; an odd last byte is dropped here.
    std::wstring wide(utf16le.size() / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(utf16le[2 * i]) |
                                       static_cast<unsigned char>(utf16le[2 * i + 1]) << 8);
    return wide;
}

std::string bytesOf(const std::wstring& wide) {
    std::string bytes;
    for (wchar_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// Strict UTF-8 to UTF-16; the offset of the first bad byte on failure.
bool decodeUtf8(const std::string& utf8, std::wstring& wide, size_t& failedAt) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0);
    // The strict probe fails on any invalid sequence. The loop then converts each lead byte with
    // its continuation bytes on its own to find the first that fails; for example, in "ab\xFFc"
    // failedAt ends at 2.
    if (length == 0 && !utf8.empty()) {
        // Find the first sequence that does not convert.
        failedAt = 0;
        while (failedAt < utf8.size()) {
            size_t end = failedAt + 1;
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
            if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + failedAt,
                                     static_cast<int>(end - failedAt), nullptr, 0))
                return false;
            failedAt = end;
        }
        return false;
    }
    wide.assign(static_cast<size_t>(length), L'\0');
    // The input already passed the strict probe, so this second call fills exactly length units.
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return true;
}

std::string utf8Of(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

// One code point (one or two UTF-16 units) in the code page, without
// best-fit substitutes; false when it has no exact mapping.
bool encodeExact(UINT codePage, const wchar_t* units, int count, std::string& out) {
    char buffer[16];
    BOOL usedDefault = FALSE;
    // WideCharToMultiByte accepts neither WC_NO_BEST_FIT_CHARS nor a used-default flag for
    // CP_UTF8, so both are left out there.
    const bool utf = codePage == CP_UTF8;
    const int length = WideCharToMultiByte(codePage, utf ? 0 : WC_NO_BEST_FIT_CHARS, units, count, buffer,
                                           sizeof buffer, nullptr, utf ? nullptr : &usedDefault);
    // A used default character means the code page lacks this character. Turning off best fit
    // keeps near matches from passing as exact.
    if (length <= 0 || usedDefault) return false;
    out.append(buffer, static_cast<size_t>(length));
    return true;
}

std::string escaped(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

}  // namespace

bool isKnownCodePage(const std::string& codePage) { return codePageNumber(codePage) != 0; }

std::optional<std::string> utf8ToCodePage(const std::string& utf8, const std::string& codePage,
                                          std::string& error) {
    const UINT number = codePageNumber(codePage);
    if (!number) {
        error = "unknown code page '" + codePage + "'";
        return std::nullopt;
    }
    std::wstring wide;
    size_t failedAt = 0;
    if (!decodeUtf8(utf8, wide, failedAt)) {
        error = "malformed UTF-8 at byte " + std::to_string(failedAt);
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 0; i < wide.size();) {
        // A high surrogate with a unit after it is taken as a pair; decoding valid UTF-8 only
        // produces well-formed pairs.
        const int count = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() ? 2 : 1;
        if (!encodeExact(number, &wide[i], count, out)) {
            const std::wstring character = wide.substr(i, static_cast<size_t>(count));
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t codePoint =
                count == 2 ? 0x10000 + ((static_cast<char32_t>(wide[i]) - 0xD800) << 10) + (wide[i + 1] - 0xDC00)
                           : wide[i];
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(codePoint));
            error = "the character '" + utf8Of(character) + "' (" + code + ") cannot be written in code page " +
                    codePage;
            return std::nullopt;
        }
        i += static_cast<size_t>(count);
    }
    return out;
}

std::optional<std::string> utf8ToUtf16le(const std::string& utf8, std::string& error) {
    std::wstring wide;
    size_t failedAt = 0;
    if (!decodeUtf8(utf8, wide, failedAt)) {
        error = "malformed UTF-8 at byte " + std::to_string(failedAt);
        return std::nullopt;
    }
    return bytesOf(wide);
}

std::string codePageToUtf8(const std::string& bytes, const std::string& codePage) {
    const UINT number = codePageNumber(codePage);
    // An unknown code page leaves the bytes as they are.
    if (!number) return bytes;
    std::string result;
    for (size_t at = 0; at < bytes.size();) {
        // A lead byte of a double-byte code page takes its trail with it.
        size_t length = IsDBCSLeadByteEx(number, static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1;
        wchar_t wide[4];
        const int count = MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, bytes.data() + at,
                                              static_cast<int>(length), wide, 4);
        if (count <= 0) {
            result += escaped(static_cast<unsigned char>(bytes[at]));
            // A failed unit escapes only its first byte and moves on by one, so a trail byte is
            // tried again on its own.
            length = 1;
        } else {
            result += utf8Of(std::wstring(wide, static_cast<size_t>(count)));
        }
        at += length;
    }
    return result;
}

std::string utf16leToUtf8(const std::string& bytes) {
    const std::wstring wide = wideOf(bytes);
    std::string result;
    for (size_t i = 0; i < wide.size(); ++i) {
        const bool high = wide[i] >= 0xD800 && wide[i] < 0xDC00;
        const bool low = wide[i] >= 0xDC00 && wide[i] < 0xE000;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            result += utf8Of(wide.substr(i, 2));
            ++i;
        } else if (high || low) {
            result += escaped(static_cast<unsigned char>(wide[i] & 0xFF)) + escaped(static_cast<unsigned char>(wide[i] >> 8));
        } else {
            result += utf8Of(wide.substr(i, 1));
        }
    }
    // The odd byte that wideOf dropped is shown escaped at the end.
    if (bytes.size() % 2) result += escaped(static_cast<unsigned char>(bytes.back()));
    return result;
}
