/*
 * Checks and rewrites Windows path text in memory: it classifies drive roots and relative paths,
 * folds backslash runs, and recognises device names and payload directory names. It also decides
 * how much of a path is a payload directory, splits separator lists, lowers ASCII letters, and
 * reorders names by a list. The unnamed-namespace helpers serve the device-name, payload-name and
 * payload-root checks. Those are an ASCII-only case-folding prefix compare, a hex test, a run
 * counter and a component check. Functions taking a non-const char* change the text in place.
 * nextListItem keeps its position in the caller's cursor from one call to the next.
 */
#include "PathText.h"

#include <cstring>

bool isDriveRoot(const char* path) {
    if (!path || std::strlen(path) < 2) return false;
    const char* rest = path + 1;
    // The first byte is not checked, so any byte stands for the drive letter; "C:\." gives rest
    // ":\." and matches.
    return std::strcmp(rest, ":\\") == 0 || std::strcmp(rest, ":\\.") == 0 ||
           std::strcmp(rest, ":\\.\\.") == 0;
}

bool isRelativePath(const char* path) {
    const size_t length = std::strlen(path);
    // "C:" or "\\" alone counts as relative here.
    if (length <= 2) return true;
    if (path[0] == '"') {
        if (length <= 3) return true;
        // The opening quote shifts everything by one, so the drive colon is tested at offset 2 and
        // the UNC pair at offset 1; "\"C:\x\"" has ":\" at path+2 and is absolute.
        return !(std::strncmp(path + 2, ":\\", 2) == 0 || std::strncmp(path + 1, "\\\\", 2) == 0);
    }
    return !(std::strncmp(path + 1, ":\\", 2) == 0 || std::strncmp(path, "\\\\", 2) == 0);
}

void collapseBackslashes(char* path) {
    char* write = path;
    for (const char* read = path; *read; ++read) {
        // A backslash is dropped when the last byte written is one, so "a\\\\b" becomes "a\b"; the
        // write > path test keeps write[-1] inside the buffer, and write never passes read, so the
        // copy works in place.
        if (*read == '\\' && write > path && write[-1] == '\\') continue;
        *write++ = *read;
    }
    *write = '\0';
}

namespace {

// Only A to Z fold; every other byte is compared as it is.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(const char* text, const char* prefix) {
    // When text is shorter than prefix, its NUL differs from the prefix byte and the loop returns
    // false before reading past it.
    for (; *prefix; ++text, ++prefix)
        if (lowerAscii(*text) != lowerAscii(*prefix)) return false;
    return true;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f');
}

// Counts the characters of `text` from `at` that satisfy `accept`.
template <typename Accept>
size_t run(const char* text, size_t at, Accept accept) {
    // The scan stops at the string's NUL, whatever length the caller has in mind.
    size_t end = at;
    while (text[end] && accept(text[end])) ++end;
    return end - at;
}

bool isPlainComponent(const char* name, size_t length) {
    // A trailing dot or blank rejects "." and "..", and any name that Windows would trim.
    if (length == 0 || name[length - 1] == '.' || name[length - 1] == ' ') return false;
    for (size_t i = 0; i < length; ++i)
        if (std::strchr("/:*?\"<>|", name[i]) || static_cast<unsigned char>(name[i]) < 0x20) return false;
    return true;
}

}  // namespace

bool isPayloadDirectoryName(const char* name, size_t length) {
    // Example: "qrn1A2b.tmp_dir34" (17 bytes) gives a hex run of 4 from offset 3, ".tmp_dir" at 7,
    // then 2 digits from 15, and 15 + 2 == 17 passes.
    if (length < 3 || !startsWithIgnoringCase(name, "qrn")) return false;
    size_t at = 3;
    const size_t hex = run(name, at, isHexDigit);
    // run reads up to the NUL rather than to length, so a run reaching beyond the component is
    // rejected here.
    if (hex == 0 || at + hex > length) return false;
    at += hex;
    if (length - at < 8 || !startsWithIgnoringCase(name + at, ".tmp_dir")) return false;
    at += 8;
    const size_t digits = run(name, at, [](char c) { return c >= '0' && c <= '9'; });
    // Digits must end exactly at length, so anything after them fails.
    return digits > 0 && at + digits == length;
}

bool isWindowsDeviceName(const char* name, size_t length) {
    // base becomes the length before the first dot, less trailing blanks; "Com1 .jar" stops at the
    // dot with 5, the blank is dropped, and 4 remains.
    size_t base = 0;
    while (base < length && name[base] != '.') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    auto is = [name](const char* device) { return startsWithIgnoringCase(name, device); };
    if (base == 3) return is("con") || is("prn") || is("aux") || is("nul");
    // COM and LPT take a digit from 1 to 9, or a superscript 1, 2 or 3 in
    // the ANSI code page (0xB9, 0xB2, 0xB3) or in UTF-8 (C2 B9, C2 B2, C2 B3).
    if (base < 4 || !(is("com") || is("lpt"))) return false;
    // The byte after the three letters; for "Com1" it is '1', and with base 4 the name is a
    // device.
    const unsigned char digit = static_cast<unsigned char>(name[3]);
    if (base == 4) return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    const unsigned char next = static_cast<unsigned char>(name[4]);
    // The UTF-8 superscripts take two bytes, so only a base of 5 leading with C2 qualifies.
    return base == 5 && digit == 0xC2 && (next == 0xB9 || next == 0xB2 || next == 0xB3);
}

size_t payloadRootLength(const char* tempDirectory, const char* path) {
    const size_t prefix = std::strlen(tempDirectory);
    // The trailing backslash makes the prefix end on a component boundary, so a sibling such as
    // "C:\Temp2\" cannot match "C:\Temp".
    if (prefix == 0 || tempDirectory[prefix - 1] != '\\' || !startsWithIgnoringCase(path, tempDirectory)) return 0;
    size_t root = 0;
    for (const char* component = path + prefix;;) {
        const char* end = std::strchr(component, '\\');
        const size_t length = end ? static_cast<size_t>(end - component) : std::strlen(component);
        // Every component is checked, later ones included, so a trailing backslash gives an empty
        // one and the whole path yields 0.
        if (!isPlainComponent(component, length)) return 0;
        // Only the first component is tested as a payload name, and root is fixed then. With
        // "C:\T\" (5) and "C:\T\qrn1.tmp_dir2\a", it becomes 5 + 13 = 18.
        if (root == 0) {
            if (!isPayloadDirectoryName(component, length)) return 0;
            root = prefix + length;
        }
        if (!end) return root;
        component = end + 1;
    }
}

char* nextListItem(char*& cursor, char separator) {
    while (*cursor == separator) ++cursor;
    if (!*cursor) return nullptr;
    char* item = cursor;
    while (*cursor && *cursor != separator) ++cursor;
    // The separator after the item becomes its terminator; at the list's end the cursor stays on
    // the NUL, so later calls return null.
    if (*cursor) *cursor++ = '\0';
    return item;
}

void lowerAsciiLetters(char* path, bool (*isLeadByte)(unsigned char)) {
    for (char* at = path; *at; ++at) {
        const unsigned char byte = static_cast<unsigned char>(*at);
        if (isLeadByte(byte)) {
            // The trail byte is skipped; when it is the terminator, the function returns so that
            // the loop's ++at does not step past the NUL.
            if (!*++at) return;
            continue;
        }
        if (byte >= 'A' && byte <= 'Z') *at = static_cast<char>(byte - 'A' + 'a');
    }
}

void orderAsListed(std::vector<NarrowText>& names, const char* list) {
    // Names before placed are already in listed order; the search starts there, so a name listed
    // twice moves once.
    size_t placed = 0;
    const char* item = list;
    while (*item) {
        const char* end = item;
        while (*end && *end != ';') ++end;
        const size_t length = static_cast<size_t>(end - item);
        for (size_t i = placed; i < names.size(); ++i) {
            // Names match exactly, byte for byte, with no case folding; listed items that no name
            // matches are passed over.
            if (names[i].size() != length || std::memcmp(names[i].c_str(), item, length) != 0) continue;
            // Into the next listed place; the names between move up one and
            // keep their order.
            for (size_t j = i; j > placed; --j) std::swap(names[j], names[j - 1]);
            // Example: names [a,b,c] and list "c;a": c moves to the front, giving [c,a,b] with
            // placed 1; a is then at 1, needs no swap, and placed becomes 2.
            ++placed;
            break;
        }
        // This steps over the ';', or stays on the final NUL, which ends the loop.
        item = *end ? end + 1 : end;
    }
}
