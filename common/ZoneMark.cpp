/*
 * Scans a Zone.Identifier text line by line and tracks whether the current section is
 * [ZoneTransfer]. It returns the first well-formed ZoneId value found in that section.
 */
#include "ZoneMark.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares case-insensitively by lowering only the text, so `word` must be given in lower case.
bool startsWith(const char* text, size_t length, const char* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= length || lower(text[i]) != word[i]) return false;
    return true;
}

}  // namespace

int zoneOfMark(const char* text, size_t length) {
    bool inSection = false;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n') ++end;
        size_t start = at;
        size_t stop = end;
        while (start < stop && (text[start] == ' ' || text[start] == '\t')) ++start;
        while (stop > start && (text[stop - 1] == '\r' || text[stop - 1] == ' ' || text[stop - 1] == '\t')) --stop;
        const char* line = text + start;
        const size_t size = stop - start;
        if (size > 0 && line[0] == '[') {
            // The whole trimmed line must be the header; any other bracketed line ends the
            // section.
            inSection = startsWith(line, size, "[zonetransfer]") && size == 14;
        } else if (inSection && startsWith(line, size, "zoneid")) {
            size_t i = 6;
            while (i < size && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < size && line[i] == '=') {
                ++i;
                while (i < size && (line[i] == ' ' || line[i] == '\t')) ++i;
                int zone = 0;
                size_t digits = 0;
                for (; i < size && line[i] >= '0' && line[i] <= '9' && digits < 6; ++i, ++digits)
                    zone = zone * 10 + (line[i] - '0');
                // The value must be one to six digits with nothing after them. "ZoneId=3 x" or a
                // seventh digit makes the line not count, and the scan goes on.
                if (digits > 0 && i == size) return zone;
            }
        }
        at = end + 1;
    }
    return -1;
}
