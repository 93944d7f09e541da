// File-system helpers shared by every step: existence tests, the launcher's
// own path, and full lower-case paths. Paths are narrow; buffers hold 8192
// bytes, and a result that would not fit is reported as a failure instead
// of being cut.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Text.h"

constexpr size_t kPathCapacity = 8192;

// True for a drive root ("C:\", "C:\.", "C:\.\.") without asking the file
// system, else when anything matches the path (wildcards allowed).
bool fileExists(const char* path);

// A file time as one count of 100-nanosecond ticks, and a file size from
// the two halves the system gives.
inline uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline uint64_t fileSizeOf(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// True when FindFirstFileA finds a match; gives its last-write time.
bool queryFile(const char* path, FILETIME* lastWriteTime);

// The path itself is a link (a junction or a symbolic link).
bool isLink(const char* path);

// A wide path in the ANSI code page, which every path of the launcher
// uses (`codePage` only for tests); a name that the code page cannot hold
// is taken by its short name. False when neither fits.
bool narrowPathFromWide(const wchar_t* wide, char (&out)[kPathCapacity], UINT codePage = CP_ACP);

// The user's temporary directory, ending with a backslash; false when the
// system gives none that fits. The narrow form is the one every step uses
// (a name outside the code page by its short name).
bool temporaryDirectoryWide(wchar_t (&out)[kPathCapacity]);
bool temporaryDirectory(char (&out)[kPathCapacity]);
// %LOCALAPPDATA% in the code page (a name outside it by its short name),
// without a trailing backslash; false when it is unset or relative.
bool localApplicationData(char (&out)[kPathCapacity]);
// True for a path inside a payload directory in the temporary directory.
bool isInsidePayloadDirectory(const char* path);

// An environment variable's value in the code page, read through the wide
// call (the narrow one cuts values with double-byte characters short under
// some systems). Unset gives false; ERROR_ENVVAR_NOT_FOUND is then the
// last error. With `path`, a value the code page cannot hold is taken by
// its short name.
bool environmentValue(const char* name, NarrowText& out, bool path = false);

// The absolute directories of PATH, without quotes, joined with ';'
// (relative items would be looked up from the working directory). False
// when there are none.
bool pathDirectories(NarrowText& directories);

// The launcher's file as the system names it.
bool launcherPathWide(wchar_t (&out)[kPathCapacity]);

// The launcher's full path in lower case, from its module (cached on first
// use), by its short name where the code page cannot hold the long one;
// empty when it does not fit or has no such name.
const char* launcherPath();

// A relative path gets the launcher's directory in front; backslashes are
// collapsed. False when the result does not fit.
bool resolveAgainstLauncher(char (&out)[kPathCapacity], const char* path);

// resolveAgainstLauncher, then absolute, lower case, backslashes collapsed.
bool makeFullPath(char (&out)[kPathCapacity], const char* path);

// Names of the entries of `directory` that end in "." + extension, in the
// order the system lists them.
std::vector<NarrowText> listFiles(const char* directory, const char* extension);
