#include "VersionText.h"

#include <cstring>

#include "MessageText.h"

namespace {

const char* const kVersionLineStarts[] = {"java version \"", "openjdk version \""};

// Byte-wise comparison of the first `count` bytes, where a text that ends
// early compares smaller at its end.
int comparePrefix(const char* a, const char* b, size_t count) {
    return std::strncmp(a, b, count);
}

}  // namespace

bool parseVersionOutput(const char* output, size_t length, char* version, size_t capacity) {
    size_t lineStart = 0;
    while (lineStart < length) {
        const char* line = output + lineStart;
        const size_t available = length - lineStart;
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', available));
        const char* cr = static_cast<const char*>(std::memchr(line, '\r', available));
        if (cr && (!lineEnd || cr < lineEnd)) lineEnd = cr;
        if (!lineEnd) return false;  // the line is not complete yet
        const size_t lineLength = static_cast<size_t>(lineEnd - line);
        for (const char* start : kVersionLineStarts) {
            const size_t prefix = std::strlen(start);
            if (lineLength < prefix || std::memcmp(line, start, prefix) != 0) continue;
            const char* text = line + prefix;
            const char* close = static_cast<const char*>(std::memchr(text, '"', lineLength - prefix));
            if (!close) continue;
            const size_t textLength = static_cast<size_t>(close - text);
            if (textLength >= capacity) return false;
            std::memcpy(version, text, textLength);
            version[textLength] = '\0';
            return true;
        }
        lineStart += lineLength + 1;
    }
    return false;
}

bool versionInRange(const char* version, const char* minimum, const char* maximum) {
    if (std::strstr(version, "beta")) return false;
    if (comparePrefix(version, minimum, std::strlen(minimum)) < 0) return false;
    if (comparePrefix(version, maximum, std::strlen(maximum)) > 0) return false;
    return true;
}

bool familyInRange(const char* name, const char* minimum, const char* maximum) {
    const size_t length = std::strlen(name);
    const size_t minLength = std::strlen(minimum);
    const size_t maxLength = std::strlen(maximum);
    if (comparePrefix(name, minimum, length < minLength ? length : minLength) < 0) return false;
    if (comparePrefix(name, maximum, length < maxLength ? length : maxLength) > 0) return false;
    return true;
}

int compareVersions(const char* a, const char* b) { return std::strcmp(a, b); }

bool cacheKeyName(char* out, size_t capacity, const char* keyPrefix, const char* path) {
    if (!copyText(out, capacity, keyPrefix)) return false;
    const size_t start = std::strlen(out);
    if (!appendText(out, capacity, path)) return false;
    for (char* at = out + start; *at; ++at)
        if (*at == '\\') *at = '/';
    return true;
}
