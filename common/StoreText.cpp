/*
 * Validates and converts the runtime store's texts. These are 64-digit hex digests, compared
 * case-insensitively, and the 16-digit lower-case entry names cut from them. It also reads
 * "<number> <rest>" lines of the file lists in place, and picks the files the quick check covers.
 * nextListedFile cuts one line out of a writable buffer and passes it to splitNumber, so the path
 * it returns points into that buffer.
 */
#include "StoreText.h"

#include <cstring>

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lowerHex(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isDigestText(const char* text) {
    if (!text) return false;
    // The loop stops at the first non-hex byte, so a shorter string's NUL ends it before any read
    // past it.
    for (size_t i = 0; i < 64; ++i)
        if (!isHexDigit(text[i])) return false;
    return text[64] == '\0';
}

bool sameDigest(const char* a, const char* b) {
    if (!isDigestText(a) || !isDigestText(b)) return false;
    for (size_t i = 0; i < 64; ++i)
        if (lowerHex(a[i]) != lowerHex(b[i])) return false;
    return true;
}

bool storeEntryName(const char* digest, char (&name)[kEntryNameLength + 1]) {
    // The name is emptied first, so a rejected digest leaves an empty string.
    name[0] = '\0';
    if (!isDigestText(digest)) return false;
    for (size_t i = 0; i < kEntryNameLength; ++i) name[i] = lowerHex(digest[i]);
    name[kEntryNameLength] = '\0';
    return true;
}

bool isEntryName(const char* name) {
    for (size_t i = 0; i < kEntryNameLength; ++i)
        if (!isHexDigit(name[i]) || (name[i] >= 'A' && name[i] <= 'F')) return false;
    return name[kEntryNameLength] == '\0';
}

ListedFile nextListedFile(char*& cursor, uint64_t& size, const char*& path) {
    if (*cursor == '\0') return ListedFile::End;
    char* line = cursor;
    char* end = line;
    while (*end && *end != '\n') ++end;
    // The cursor moves past the line feed before it is overwritten. A last line with no line feed
    // leaves the cursor on the NUL, so the next call returns End.
    cursor = *end ? end + 1 : end;
    *end = '\0';
    return splitNumber(line, size, path) ? ListedFile::File : ListedFile::Malformed;
}

bool splitNumber(const char* text, uint64_t& number, const char*& rest) {
    number = 0;
    const char* at = text;
    if (*at < '0' || *at > '9') return false;
    for (; *at >= '0' && *at <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(*at - '0');
        // number may be at most (UINT64_MAX - digit) / 10, so that number * 10 + digit still fits.
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    // Exactly one blank must follow the digits, with something after it: "12 " and "12" fail.
    if (*at != ' ' || at[1] == '\0') return false;
    rest = at + 1;
    return true;
}

namespace {

// `path` ends with `tail` after a separator or as a whole; letters in
// either case.
bool endsWithComponents(const char* path, const char* tail) {
    const size_t length = std::strlen(path), tailLength = std::strlen(tail);
    if (length < tailLength) return false;
    const char* at = path + length - tailLength;
    for (size_t i = 0; i < tailLength; ++i) {
        const char a = at[i] >= 'A' && at[i] <= 'Z' ? static_cast<char>(at[i] - 'A' + 'a') : at[i];
        if (a != tail[i]) return false;
    }
    // The match must start the path or follow a backslash, so "xbin\java.exe" does not count. tail
    // must be lower case, since only path is folded.
    return at == path || at[-1] == '\\';
}

}  // namespace

bool isCheckedFile(const char* path) {
    if (endsWithComponents(path, "bin\\java.exe") || endsWithComponents(path, "lib\\modules")) return true;
    // bin\jvm.dll, bin\server\jvm.dll, bin\client\jvm.dll, ...
    if (!endsWithComponents(path, "jvm.dll")) return false;
    // A "bin" component must appear in the path: "jdk\bin\server\jvm.dll" passes,
    // "jdk\lib\jvm.dll" does not.
    const char* bin = std::strstr(path, "bin\\");
    return bin && (bin == path || bin[-1] == '\\');
}
