/*
 * Implements the conversions with iconv. Converter owns one conversion descriptor and converts
 * whole strings through a fixed buffer. The UTF-8-to-target functions fail on the first
 * unconvertible input. The display functions convert the other way through escapeUnconvertible,
 * which escapes bad units and keeps going.
 */
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace {

class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open signals failure with (iconv_t)-1, and this test also keeps the destructor from
    // closing an unopened descriptor.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; on failure returns false and the input offset
    // where conversion stopped.
    bool convert(const std::string& in, std::string& out, size_t& failedAt) {
        out.clear();
        // Resets the shift state so each call on the same descriptor starts fresh.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr);
            // E2BIG only means the buffer is full: what was written is kept and the loop goes on.
            // Any other error, such as EILSEQ or incomplete input at the end, stops at the
            // unconsumed offset.
            if (result == static_cast<size_t>(-1) && errno != E2BIG) {
                failedAt = in.size() - inLeft;
                return false;
            }
        }
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // Flushes any closing shift sequence the target encoding needs.
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, outPtr);
        return true;
    }

private:
    iconv_t cd_;
};

// The UTF-8 sequence starting at `offset`, for error messages.
std::string characterAt(const std::string& utf8, size_t offset) {
    size_t end = offset + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    std::string shown = utf8.substr(offset, end - offset);
    unsigned codePoint = 0;
    unsigned char lead = static_cast<unsigned char>(shown[0]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // For "é" (C3 A9), extra is 1, the lead gives 0x03 and the continuation gives 0x29, so the
    // code point is 0xE9, shown as U+00E9.
    codePoint = extra ? (lead & (0x3F >> extra)) : lead;
    for (size_t i = 1; i < shown.size(); ++i)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(shown[i]) & 0x3F);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", codePoint);
    return "'" + shown + "' (" + code + ")";
}

std::string escapeUnconvertible(const std::string& bytes, const std::string& from,
                                size_t unitSize) {
    Converter converter("UTF-8", from);
    // Without a converter, the bytes are returned unchanged.
    if (!converter.ok()) return bytes;
    std::string result;
    size_t start = 0;
    while (start < bytes.size()) {
        std::string out;
        size_t failedAt = 0;
        std::string rest = bytes.substr(start);
        if (converter.convert(rest, out, failedAt)) {
            result += out;
            break;
        }
        // Keep what converted, escape one unit, continue behind it.
        std::string good;
        size_t ignored = 0;
        // The prefix before failedAt was consumed without error, so converting it again yields its
        // text.
        converter.convert(rest.substr(0, failedAt), good, ignored);
        result += good;
        for (size_t i = 0; i < unitSize && failedAt + i < rest.size(); ++i) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X",
                          static_cast<unsigned char>(rest[failedAt + i]));
            result += escape;
        }
        // Skips the escaped unit. For UTF-16LE a unit is two bytes, so the escapes stay aligned on
        // code units.
        start += failedAt + unitSize;
    }
    return result;
}

}  // namespace

bool isKnownCodePage(const std::string& codePage) {
    return Converter(codePage, "UTF-8").ok();
}

std::optional<std::string> utf8ToCodePage(const std::string& utf8, const std::string& codePage,
                                          std::string& error) {
    Converter converter(codePage, "UTF-8");
    if (!converter.ok()) {
        error = "unknown code page '" + codePage + "'";
        return std::nullopt;
    }
    std::string out;
    size_t failedAt = 0;
    if (!converter.convert(utf8, out, failedAt)) {
        // failedAt is where iconv stopped, which is the start of the character it could not write.
        error = "the character " + characterAt(utf8, failedAt) + " cannot be written in code page " +
                codePage;
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> utf8ToUtf16le(const std::string& utf8, std::string& error) {
    Converter converter("UTF-16LE", "UTF-8");
    std::string out;
    size_t failedAt = 0;
    if (!converter.convert(utf8, out, failedAt)) {
        error = "malformed UTF-8 at byte " + std::to_string(failedAt);
        return std::nullopt;
    }
    return out;
}

std::string codePageToUtf8(const std::string& bytes, const std::string& codePage) {
    return escapeUnconvertible(bytes, codePage, 1);
}

std::string utf16leToUtf8(const std::string& bytes) {
    return escapeUnconvertible(bytes, "UTF-16LE", 2);
}
