/*
 * Parses the version a Java VM prints and compares version texts by number. VersionParts is the
 * one reader: it walks a text part by part and skips a leading legacy 1 part. Each comparison
 * builds fresh readers over both texts and pulls their parts in step through compareParts. The
 * caller chooses how many parts are compared: the bound's own count for versionInRange, the
 * shorter of two counts for familyInRange, or the longer for compareVersions.
 */
#include "VersionText.h"

#include <cstring>

#include "MessageText.h"

namespace {

const char* const kVersionLineStarts[] = {"java version \"", "openjdk version \""};

bool isSeparator(char c) { return c == '.' || c == '_' || c == '-' || c == '+'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the numeric parts of a version text one by one.
class VersionParts {
public:
    explicit VersionParts(const char* text) : at_(text) {
        // The legacy form 1.N: its first part only says "Java".
        const char* start = at_;
        unsigned long long first = 0;
        // The leading 1 is dropped only when text follows it, so "1.8.0" reads as 8, 0 while a
        // bare "1" still reads as 1; in every other case the reader is rewound to the start.
        if (!(next(first) && first == 1 && *at_)) at_ = start;
    }

    // The next part's value; false when the text has no more parts.
    bool next(unsigned long long& value) {
        if (!*at_) return false;
        value = 0;
        // Only a part's leading digits count: in "392b" the 'b' stops accumulation at 392, and a
        // part such as "ea" is worth 0.
        bool digits = true;
        for (; *at_ && !isSeparator(*at_); ++at_) {
            if (!isDigit(*at_)) digits = false;
            // Saturates: no real version part comes near the limit.
            if (digits && value < kSaturated) value = value * 10 + static_cast<unsigned>(*at_ - '0');
        }
        // Consumes the separator. A separator at the very end leaves nothing to read, so "17." has
        // one part, while "5..2" has an empty middle part worth 0.
        if (*at_) ++at_;
        return true;
    }

    // Consumes the reader, so it is only meaningful on a fresh VersionParts, as partCount makes.
    size_t count() {
        size_t parts = 0;
        unsigned long long ignored = 0;
        while (next(ignored)) ++parts;
        return parts;
    }

private:
    static constexpr unsigned long long kSaturated = 1000000000000ULL;
    const char* at_;
};

size_t partCount(const char* text) { return VersionParts(text).count(); }

// Compares the first `parts` parts of two versions; a missing part counts 0.
int compareParts(const char* a, const char* b, size_t parts) {
    VersionParts left(a), right(b);
    for (size_t i = 0; i < parts; ++i) {
        unsigned long long x = 0, y = 0;
        if (!left.next(x)) x = 0;
        if (!right.next(y)) y = 0;
        // For "1.8.0_392" against a minimum of "1.8" over one part, both sides read 8 and the
        // result is 0.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

}  // namespace

bool parseVersionOutput(const char* output, size_t length, char* version, size_t capacity) {
    size_t lineStart = 0;
    while (lineStart < length) {
        const char* line = output + lineStart;
        const size_t available = length - lineStart;
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', available));
        const char* cr = static_cast<const char*>(std::memchr(line, '\r', available));
        // A line ends at whichever of LF or CR comes first. With CR LF, the LF then starts an
        // empty line that matches no prefix and is passed over.
        if (cr && (!lineEnd || cr < lineEnd)) lineEnd = cr;
        if (!lineEnd) return false;  // the line is not complete yet
        const size_t lineLength = static_cast<size_t>(lineEnd - line);
        for (const char* start : kVersionLineStarts) {
            const size_t prefix = std::strlen(start);
            // The prefix must stand at the very start of the line.
            if (lineLength < prefix || std::memcmp(line, start, prefix) != 0) continue;
            const char* text = line + prefix;
            const char* close = static_cast<const char*>(std::memchr(text, '"', lineLength - prefix));
            // A line without its closing quote is not taken; the next prefix is tried, then the
            // next line.
            if (!close) continue;
            const size_t textLength = static_cast<size_t>(close - text);
            // The version needs room for its terminator, so it must be shorter than capacity.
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
    // An empty bound has no parts, so compareParts over zero parts gives 0 and never rejects. A
    // minimum of "11" checks only the first part of "11.0.2".
    if (compareParts(version, minimum, partCount(minimum)) < 0) return false;
    if (compareParts(version, maximum, partCount(maximum)) > 0) return false;
    return true;
}

bool familyInRange(const char* name, const char* minimum, const char* maximum) {
    const size_t length = partCount(name);
    // Family "1.4" has one part (4) and minimum "1.4.1" has two (4, 1), so only the first part is
    // compared and the family passes.
    if (compareParts(name, minimum, smaller(length, partCount(minimum))) < 0) return false;
    if (compareParts(name, maximum, smaller(length, partCount(maximum))) > 0) return false;
    return true;
}

int compareVersions(const char* a, const char* b) {
    const size_t left = partCount(a), right = partCount(b);
    // Using the longer count lets extra nonzero parts decide, so "17.0.9" is newer than "17".
    return compareParts(a, b, left > right ? left : right);
}

int javaFeatureVersion(const char* version) {
    unsigned long long feature = 0;
    // The text must start with a digit. The constructor drops a legacy 1, so the first part read
    // is the feature release. Values above a million give 0 instead of overflowing int.
    if (!version || !isDigit(*version) || !VersionParts(version).next(feature)) return 0;
    return feature > 1000000 ? 0 : static_cast<int>(feature);
}

bool isVersionBound(const char* text) {
    bool inNumber = false;
    for (; *text; ++text) {
        if (isDigit(*text)) {
            inNumber = true;
        } else if (isSeparator(*text) && inNumber) {
            inNumber = false;
        } else {
            return false;
        }
    }
    return inNumber;
}

bool cacheKeyName(char* out, size_t capacity, const char* keyPrefix, const char* path) {
    if (!copyText(out, capacity, keyPrefix)) return false;
    const size_t start = std::strlen(out);
    if (!appendText(out, capacity, path)) return false;
    // Only the appended path is rewritten; backslashes inside keyPrefix stay as they are.
    for (char* at = out + start; *at; ++at)
        if (*at == '\\') *at = '/';
    return true;
}
