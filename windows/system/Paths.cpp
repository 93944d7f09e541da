/*
 * Works with file-system paths in the ANSI code page. Each wide path the system gives is converted
 * exactly, or through its short name, and the step fails when neither conversion works. The
 * launcher's path and directory are worked out on first use and kept in file-scope buffers; a
 * failed attempt is not cached and is tried again. Comparable paths are made absolute and
 * lower-cased, with the code page's double-byte lead bytes respected. Any result that would not
 * fit kPathCapacity is a failure.
 */
#include "windows/system/Paths.h"

#include <cstring>

#include "common/ArgumentText.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "windows/system/Handles.h"
#include "windows/system/TextCodes.h"

namespace {

// Filled on first use by the worker thread, before any other reader.
char cachedLauncherPath[kPathCapacity];
// Set only after a successful fill, so a failure returns "" now and is retried on the next call.
bool launcherPathCached = false;
char cachedLauncherDirectory[kPathCapacity];
bool launcherDirectoryCached = false;

// Passed to lowerAsciiLetters so that it can recognise the lead byte of a double-byte character in
// the ANSI code page.
bool isCodePageLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// Lower case for comparing, as the code page's characters allow.
void lowerCase(char* path) { lowerAsciiLetters(path, isCodePageLeadByte); }

bool fullPathOf(const char* path, char (&out)[kPathCapacity], char** filePart = nullptr) {
    // GetFullPathNameA returns the size it needs, terminator included, when the buffer is too
    // small. A 9000-character result therefore returns 9001 and fails the length < kPathCapacity
    // test.
    DWORD length = GetFullPathNameA(path, kPathCapacity, out, filePart);
    return length > 0 && length < kPathCapacity;
}

const char* launcherDirectory() {
    if (!launcherDirectoryCached) {
        char* filePart = nullptr;
        if (!fullPathOf(launcherPath(), cachedLauncherDirectory, &filePart)) return "";
        // filePart points at the file name inside the buffer; cutting there leaves the directory
        // with its backslash, so "c:\apps\tool.exe" becomes "c:\apps\".
        if (filePart) *filePart = '\0';
        lowerCase(cachedLauncherDirectory);
        launcherDirectoryCached = true;
    }
    return cachedLauncherDirectory;
}

}  // namespace

bool queryFile(const char* path, FILETIME* lastWriteTime) {
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(path, &found));
    if (!search.valid()) return false;
    if (lastWriteTime) *lastWriteTime = found.ftLastWriteTime;
    return true;
}

// Drive roots are judged by their text, because FindFirstFileA finds no entry for a root such as
// "C:\".
bool fileExists(const char* path) { return isDriveRoot(path) || queryFile(path, nullptr); }

namespace {

// Converts without loss or not at all. The UTF-8 code page (Windows' "Beta:
// Use Unicode UTF-8 for worldwide language support") refuses the flags
// and the default character that detect a loss elsewhere, and holds every
// character anyway.
bool convertExactly(const wchar_t* wide, char (&out)[kPathCapacity], UINT codePage) {
    // CP_ACP is resolved to the actual code page, so a system whose ANSI code page is UTF-8 takes
    // the branch below.
    if (codePage == CP_ACP) codePage = GetACP();
    if (codePage == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out, kPathCapacity, nullptr, nullptr) > 0;
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS stops a character from being mapped to a look-alike; lossy is set
    // whenever the default character had to be used.
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, -1, out, kPathCapacity, nullptr, &lossy);
    return length > 0 && !lossy;
}

}  // namespace

bool narrowPathFromWide(const wchar_t* wide, char (&out)[kPathCapacity], UINT codePage) {
    if (convertExactly(wide, out, codePage)) return true;
    wchar_t shortName[kPathCapacity];
    // GetShortPathNameW needs the path to exist and only gives a name where the volume keeps short
    // names; otherwise the result is false.
    const DWORD shortLength = GetShortPathNameW(wide, shortName, kPathCapacity);
    return shortLength > 0 && shortLength < kPathCapacity && convertExactly(shortName, out, codePage);
}

bool environmentValue(const char* name, NarrowText& out, bool path) {
    out.clear();
    const WideText wideName = wideOfCodePage(name, CP_ACP);
    const auto* wideNameText = reinterpret_cast<const wchar_t*>(wideName.c_str());
    // Clearing the error first lets an empty but set variable (0 returned, error still
    // ERROR_SUCCESS) give true with empty text, while an unset one gives false.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wideNameText, nullptr, 0);
    if (size == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    WideText value;
    if (!value.resize(size)) return false;
    auto* valueText = reinterpret_cast<wchar_t*>(value.data());
    const DWORD length = GetEnvironmentVariableW(wideNameText, valueText, size);
    // A value that grew between the two calls reports the larger size again, and this call fails.
    if (length >= size) return false;
    // When the value is too long, or even its short name cannot be converted, the lossy conversion
    // below is used instead.
    if (path && length < kPathCapacity) {
        char narrow[kPathCapacity];
        if (narrowPathFromWide(valueText, narrow)) return out.assign(narrow, std::strlen(narrow));
    }
    out = codePageOfWide(valueText, CP_ACP);
    return true;
}

bool pathDirectories(NarrowText& directories) {
    NarrowText path;
    // Items are appended to whatever directories already holds.
    if (!environmentValue("PATH", path) || path.empty()) return false;
    char* cursor = path.data();
    while (char* item = nextListItem(cursor, ';')) {
        size_t itemLength = std::strlen(item);
        // A quoted item such as "C:\Tools" loses its quotes; a lone quote character (length 1) is
        // left as it is.
        if (itemLength >= 2 && item[0] == '"' && item[itemLength - 1] == '"') {
            item[itemLength - 1] = '\0';
            ++item;
        }
        if (isRelativePath(item)) continue;
        appendTo(directories, item);
        appendTo(directories, ";");
    }
    return !directories.empty();
}

bool temporaryDirectoryWide(wchar_t (&out)[kPathCapacity]) {
    const DWORD length = GetTempPathW(kPathCapacity, out);
    // GetTempPathW returns the size it needs when the buffer is too small. Stopping below
    // kPathCapacity - 1 leaves room for an added backslash and terminator: a length of 8191 would
    // need index 8192.
    if (length == 0 || length >= kPathCapacity - 1) return false;
    if (out[length - 1] != L'\\') {
        out[length] = L'\\';
        out[length + 1] = L'\0';
    }
    return true;
}

bool temporaryDirectory(char (&out)[kPathCapacity]) {
    wchar_t wide[kPathCapacity];
    return temporaryDirectoryWide(wide) && narrowPathFromWide(wide, out);
}

bool isInsidePayloadDirectory(const char* path) {
    char temp[kPathCapacity];
    return temporaryDirectory(temp) && payloadRootLength(temp, path) != 0;
}

bool launcherPathWide(wchar_t (&out)[kPathCapacity]) {
    // GetModuleFileNameW cuts the name and returns the full capacity when it does not fit, so
    // length == kPathCapacity means failure.
    const DWORD length = GetModuleFileNameW(nullptr, out, kPathCapacity);
    return length > 0 && length < kPathCapacity;
}

const char* launcherPath() {
    if (!launcherPathCached) {
        // The module's own name, not the command line's: a program started
        // by a relative name would otherwise resolve it against whatever
        // the working directory is by the time of the first call.
        // A folder name outside the code page is taken by its short name.
        wchar_t wide[kPathCapacity];
        char program[kPathCapacity];
        if (!launcherPathWide(wide) || !narrowPathFromWide(wide, program)) return "";
        if (!fullPathOf(program, cachedLauncherPath)) return "";
        lowerCase(cachedLauncherPath);
        launcherPathCached = true;
    }
    return cachedLauncherPath;
}

bool resolveAgainstLauncher(char (&out)[kPathCapacity], const char* path) {
    out[0] = '\0';
    // Only a relative path gets the directory in front: "lib\x.jar" becomes "c:\apps\lib\x.jar".
    if (isRelativePath(path) && !copyText(out, sizeof out, launcherDirectory())) return false;
    if (!appendText(out, sizeof out, path)) return false;
    collapseBackslashes(out);
    return true;
}

bool makeFullPath(char (&out)[kPathCapacity], const char* path) {
    char resolved[kPathCapacity];
    if (!resolveAgainstLauncher(resolved, path) || !fullPathOf(resolved, out)) {
        // The output is emptied on failure, so no caller sees a partial path.
        out[0] = '\0';
        return false;
    }
    lowerCase(out);
    collapseBackslashes(out);
    return true;
}

std::vector<NarrowText> listFiles(const char* directory, const char* extension) {
    std::vector<NarrowText> names;
    char pattern[kPathCapacity];
    copyText(pattern, sizeof pattern, directory);
    appendText(pattern, sizeof pattern, "\\*");
    // The extension may be given with or without its dot: "jar" and ".jar" both give "dir\*.jar".
    if (extension[0] != '.') appendText(pattern, sizeof pattern, ".");
    if (!appendText(pattern, sizeof pattern, extension)) return names;
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(pattern, &found));
    // No match, or a missing directory, gives an empty list.
    if (!search.valid()) return names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search.get(), &found));
    return names;
}

bool localApplicationData(char (&out)[kPathCapacity]) {
    wchar_t wide[kPathCapacity];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", wide, kPathCapacity);
    if (length == 0 || length >= kPathCapacity || !narrowPathFromWide(wide, out)) return false;
    size_t end = std::strlen(out);
    while (end > 3 && out[end - 1] == '\\') out[--end] = '\0';
    return !isRelativePath(out);
}

bool isLink(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    // A missing path gives false; the reparse-point attribute covers both junctions and symbolic
    // links.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
