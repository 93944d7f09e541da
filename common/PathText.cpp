#include "PathText.h"

#include <cstring>

bool isDriveRoot(const char* path) {
    if (!path || std::strlen(path) < 2) return false;
    const char* rest = path + 1;
    return std::strcmp(rest, ":\\") == 0 || std::strcmp(rest, ":\\.") == 0 ||
           std::strcmp(rest, ":\\.\\.") == 0;
}

bool isRelativePath(const char* path) {
    const size_t length = std::strlen(path);
    if (length <= 2) return true;
    if (path[0] == '"') {
        if (length <= 3) return true;
        return !(std::strncmp(path + 2, ":\\", 2) == 0 || std::strncmp(path + 1, "\\\\", 2) == 0);
    }
    return !(std::strncmp(path + 1, ":\\", 2) == 0 || std::strncmp(path, "\\\\", 2) == 0);
}

void collapseBackslashes(char* path) {
    char* write = path;
    for (const char* read = path; *read; ++read) {
        if (*read == '\\' && write > path && write[-1] == '\\') continue;
        *write++ = *read;
    }
    *write = '\0';
}

bool programPathOf(const char* commandLine, char* out, size_t capacity) {
    const char* start = commandLine;
    const char* end;
    if (*start == '"') {
        ++start;
        end = std::strchr(start, '"');
        if (!end) return false;
    } else {
        end = std::strchr(start, ' ');
        if (!end) end = start + std::strlen(start);
    }
    const size_t length = static_cast<size_t>(end - start);
    if (length >= capacity) return false;
    std::memcpy(out, start, length);
    out[length] = '\0';
    return true;
}

char* nextListItem(char*& cursor, char separator) {
    while (*cursor == separator) ++cursor;
    if (!*cursor) return nullptr;
    char* item = cursor;
    while (*cursor && *cursor != separator) ++cursor;
    if (*cursor) *cursor++ = '\0';
    return item;
}
