#include "TarReader.h"

namespace tar {

bool parseSize(const unsigned char* field, size_t width, uint64_t& size) {
    size = 0;
    size_t at = 0;
    while (at < width && (field[at] == ' ' || field[at] == '0')) ++at;
    // The digits end at a blank or a NUL; what follows is not read.
    for (; at < width; ++at) {
        const unsigned char c = field[at];
        if (c == ' ' || c == '\0') break;
        if (c < '0' || c > '7') return false;
        size = size * 8 + (c - '0');
        if (size > kMaxEntrySize) return false;
    }
    return true;
}

bool safeRelativePath(const char* name, size_t length, char* out, size_t capacity) {
    out[0] = '\0';
    if (length == 0) return true;
    // Absolute, a drive, or a network path: never inside the target.
    if (name[0] == '/' || name[0] == '\\') return false;
    if (length >= 2 && name[1] == ':') return false;
    size_t written = 0;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && name[end] != '/' && name[end] != '\\') ++end;
        const char* component = name + at;
        const size_t size = end - at;
        at = end + 1;
        if (size == 0 || (size == 1 && component[0] == '.')) continue;
        // Windows drops trailing dots and blanks, so ".. " would climb out
        // and "a." would land elsewhere: neither is taken.
        if (component[size - 1] == '.' || component[size - 1] == ' ') return false;
        if (std::memchr(component, ':', size) || isWindowsDeviceName(component, size)) return false;
        if (written + size + 2 > capacity) return false;
        if (written) out[written++] = '\\';
        std::memcpy(out + written, component, size);
        written += size;
    }
    out[written] = '\0';
    return true;
}

bool checksumMatches(const unsigned char* header) {
    uint64_t stored = 0;
    if (!parseSize(header + 148, 8, stored)) return false;
    uint32_t unsignedSum = 0;
    int32_t signedSum = 0;
    for (uint32_t i = 0; i < kBlock; ++i) {
        const unsigned char c = i >= 148 && i < 156 ? ' ' : header[i];
        unsignedSum += c;
        signedSum += static_cast<signed char>(c);
    }
    // An all-zero block sums to the blanks alone and stores nothing.
    return stored != 0 && (stored == unsignedSum || static_cast<int64_t>(stored) == signedSum);
}

bool parsePaxSize(const char* text, size_t length, uint64_t& size) {
    size = 0;
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        size = size * 10 + static_cast<uint64_t>(text[i] - '0');
        if (size > kMaxEntrySize) return false;
    }
    return true;
}

}  // namespace tar
