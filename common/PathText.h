// Path text rules of the launcher, free of any file-system access.
#pragma once

#include <cstddef>
#include <vector>

#include "Text.h"

// A drive root written as a character followed by ":\", ":\." or ":\.\.".
bool isDriveRoot(const char* path);

// C:\x, \\server\share and "C:\x" (quoted) are absolute; \x, C:x and x are
// relative, and so is every path of two characters or fewer.
bool isRelativePath(const char* path);

// Every run of backslashes becomes one (a leading pair included); in place.
void collapseBackslashes(char* path);

// True when a file name component names a device whatever the directory:
// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (also with the
// superscript digits 1 to 3 of the ANSI code page), in any case, alone or
// followed by blanks or an extension ("nul.txt", "Com1 .jar").
bool isWindowsDeviceName(const char* name, size_t length);

// A payload directory's name: "qrn", hexadecimal digits, ".tmp_dir",
// decimal digits (case ignored).
bool isPayloadDirectoryName(const char* name, size_t length);

// Where a recorded pending deletion may be carried out: `path` must be a
// payload directory made by this launcher directly inside `tempDirectory`
// ("qrn", hexadecimal digits, ".tmp_dir", decimal digits; case ignored), or
// lie below one, and no component may be empty, end in a dot or a blank (so
// no "." or ".."), or hold a character that Windows reads as a separator,
// a stream or a wildcard. `tempDirectory` ends with a backslash. Returns the
// length of the payload directory's path within `path`, 0 when `path` is
// not such a path.
size_t payloadRootLength(const char* tempDirectory, const char* path);

// Splits a ';'-separated list in place with strtok semantics: empty items
// between separators are skipped. Returns the next item, or null; `cursor`
// holds the position between calls and starts as the list itself.
char* nextListItem(char*& cursor, char separator);

// Lower-cases the ASCII letters of a path in place, for comparing and for
// keys, and nothing else: the second byte of a double-byte character (as
// `isLeadByte` tells them in the code page the path is in) may be an ASCII
// capital and stays as it is, so that the path still names the same file.
void lowerAsciiLetters(char* path, bool (*isLeadByte)(unsigned char));

// Puts the names that `list` (';'-separated) holds in the list's order, in
// front of the others, which keep their order: the payload's jars reach the
// class path as the configuration lists them, not as a folder lists them.
void orderAsListed(std::vector<NarrowText>& names, const char* list);
