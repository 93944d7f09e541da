// Path text rules of the launcher, free of any file-system access.
#pragma once

#include <cstddef>

// A drive root written as a character followed by ":\", ":\." or ":\.\.".
bool isDriveRoot(const char* path);

// C:\x, \\server\share and "C:\x" (quoted) are absolute; \x, C:x and x are
// relative, and so is every path of two characters or fewer.
bool isRelativePath(const char* path);

// Every run of backslashes becomes one (a leading pair included); in place.
void collapseBackslashes(char* path);

// The program path at the start of a command line: inside the leading
// double quotes, or up to the first blank. False when a quoted path has no
// closing quote or the path does not fit in `capacity` bytes.
bool programPathOf(const char* commandLine, char* out, size_t capacity);

// Splits a ';'-separated list in place with strtok semantics: empty items
// between separators are skipped. Returns the next item, or null; `cursor`
// holds the position between calls and starts as the list itself.
char* nextListItem(char*& cursor, char separator);
