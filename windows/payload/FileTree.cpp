/*
 * Deletes files and directory trees and probes paths through the extended-length "\\?\" form, so
 * paths past the usual length limit still work. extendedLengthPath turns an absolute ANSI drive or
 * UNC path into that wide form, and every public function starts with it. removeTree walks a tree
 * depth first. It removes the children before their directory and hands each entry it cannot
 * delete to the caller's callback, in narrow form without the prefix. The probes test existence,
 * links along a path, and whether a directory is held open by another handle.
 */
#include "windows/payload/FileTree.h"

#include <cstring>

#include "windows/system/Handles.h"

namespace {

// The lengths are in wchar_t units without the terminator, and memcmp compares length * 2 bytes.
constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr size_t kLongPrefixLength = 4;
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
constexpr size_t kLongUncPrefixLength = 8;

// Copies wchar_t units into char16_t; both are 16 bits on Windows.
bool append(WideText& text, const wchar_t* tail, size_t length) {
    const size_t kept = text.size();
    if (!text.resize(kept + length)) return false;
    for (size_t i = 0; i < length; ++i) text.data()[kept + i] = static_cast<char16_t>(tail[i]);
    return true;
}

const wchar_t* wide(const WideText& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

size_t wideLength(const wchar_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The narrow form of an extended-length path, without its prefix, for the
// pending-deletion records.
bool narrowPath(const WideText& path, NarrowText& out) {
    const wchar_t* text = wide(path);
    bool unc = false;
    // The UNC prefix is tested first because "\\?\UNC\" also begins with "\\?\". For example
    // "\\?\UNC\srv\share\a" becomes "\\srv\share\a".
    if (path.size() >= kLongUncPrefixLength && std::memcmp(text, kLongUncPrefix, kLongUncPrefixLength * 2) == 0) {
        text += kLongUncPrefixLength;
        unc = true;
    } else if (path.size() >= kLongPrefixLength && std::memcmp(text, kLongPrefix, kLongPrefixLength * 2) == 0) {
        text += kLongPrefixLength;
    }
    const int units = static_cast<int>(wideLength(text));
    // Converts in two passes, size first and then text. An empty remainder gives zero bytes, and
    // `out` holds only the lead.
    const int bytes = units ? WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr) : 0;
    if (units && bytes <= 0) return false;
    const size_t lead = unc ? 2 : 0;
    if (!out.resize(lead + static_cast<size_t>(bytes))) return false;
    if (unc) out.data()[0] = out.data()[1] = '\\';
    if (bytes) WideCharToMultiByte(CP_ACP, 0, text, units, out.data() + lead, bytes, nullptr, nullptr);
    return true;
}

bool isDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

void reportFailure(RemovalFailed failed, const WideText& path, bool directory) {
    NarrowText narrow;
    if (narrowPath(path, narrow)) failed(narrow.c_str(), directory);
}

void removeWideTree(const WideText& path, RemovalFailed failed) {
    const DWORD attributes = GetFileAttributesW(wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A directory that is a reparse point (a link or junction) is removed as the link itself and
    // not entered, so the walk never deletes what a link points to.
    if (!directory || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!(directory ? RemoveDirectoryW(wide(path)) : DeleteFileW(wide(path)))) reportFailure(failed, path, directory);
        return;
    }
    WideText pattern;
    if (!pattern.assign(path.c_str(), path.size()) || !append(pattern, L"\\*", 2)) {
        reportFailure(failed, path, true);
        return;
    }
    WIN32_FIND_DATAW entry;
    // A child whose path cannot be built is skipped; the directory then fails to be removed and is
    // reported.
    FindHandle search(FindFirstFileW(wide(pattern), &entry));
    if (search.valid()) {
        do {
            if (isDotEntry(entry.cFileName)) continue;
            WideText child;
            if (!child.assign(path.c_str(), path.size()) || !append(child, L"\\", 1) ||
                !append(child, entry.cFileName, wideLength(entry.cFileName)))
                continue;
            removeWideTree(child, failed);
        } while (FindNextFileW(search.get(), &entry));
    }
    // The search handle is closed before the removal, so the directory is not held open by the
    // search.
    search.reset();
    if (!RemoveDirectoryW(wide(path))) reportFailure(failed, path, true);
}

}  // namespace

bool extendedLengthPath(const char* path, WideText& out) {
    out.clear();
    // Only "C:\..." and "\\server\..." forms are taken. Relative paths and paths already in "\\?\"
    // or "\\.\" form give false.
    const bool drive = path[0] && path[1] == ':' && path[2] == '\\';
    const bool network = path[0] == '\\' && path[1] == '\\' && path[2] && path[2] != '?' && path[2] != '.';
    if (!drive && !network) return false;
    // For UNC the two leading backslashes are dropped, since the "\\?\UNC\" prefix replaces them:
    // "\\srv\share" becomes "\\?\UNC\srv\share".
    const char* rest = network ? path + 2 : path;
    const int length = static_cast<int>(std::strlen(rest));
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, rest, length, nullptr, 0);
    if (units <= 0) return false;
    if (network ? !out.assign(reinterpret_cast<const char16_t*>(kLongUncPrefix), kLongUncPrefixLength)
                : !out.assign(reinterpret_cast<const char16_t*>(kLongPrefix), kLongPrefixLength))
        return false;
    const size_t lead = out.size();
    if (!out.resize(lead + static_cast<size_t>(units))) return false;
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, rest, length, reinterpret_cast<wchar_t*>(out.data() + lead),
                        units);
    // "\\?\" paths are taken literally: no '/' may stand for a separator,
    // and a trailing separator would name nothing.
    for (size_t i = lead; i < out.size(); ++i)
        if (out.data()[i] == u'/') out.data()[i] = u'\\';
    while (out.size() > lead + 3 && out.data()[out.size() - 1] == u'\\') out.resize(out.size() - 1);
    // Keeping at least three units after the prefix leaves a root such as "C:\" whole, while
    // "C:\dir\" becomes "C:\dir".
    return true;
}

void removeTree(const char* path, RemovalFailed failed) {
    WideText longPath;
    // An empty path does nothing. A path that cannot be converted is reported once, as a
    // directory.
    if (!path[0]) return;
    if (!extendedLengthPath(path, longPath)) {
        failed(path, true);
        return;
    }
    removeWideTree(longPath, failed);
}

bool removeFile(const char* path) {
    WideText longPath;
    if (!extendedLengthPath(path, longPath)) return false;
    // Also succeeds when the file no longer shows up afterwards, which covers a file that was
    // already gone.
    return DeleteFileW(wide(longPath)) || GetFileAttributesW(wide(longPath)) == INVALID_FILE_ATTRIBUTES;
}

bool pathPresent(const char* path) {
    WideText longPath;
    return extendedLengthPath(path, longPath) && GetFileAttributesW(wide(longPath)) != INVALID_FILE_ATTRIBUTES;
}

bool passesThroughLink(const char* path, size_t start) {
    WideText longPath;
    // A path that cannot be converted counts as passing through a link.
    if (!extendedLengthPath(path, longPath)) return true;
    // Where `start` falls in the wide text: convert the part before it.
    const int skipped = start ? MultiByteToWideChar(CP_ACP, 0, path, static_cast<int>(start), nullptr, 0) : 0;
    const bool network = path[0] == '\\';
    // `start` is a byte offset in the narrow path, so it is turned into wide units first. For UNC
    // the prefix's last part replaces the narrow path's two leading backslashes, hence 8 - 2: in
    // "\\srv\x", offset 2 maps to wide index 8.
    size_t at = (network ? kLongUncPrefixLength - 2 : kLongPrefixLength) + static_cast<size_t>(skipped);
    char16_t* text = longPath.data();
    for (;; ++at) {
        // Each prefix ending at a backslash, and the whole path at its end, is tested by cutting
        // the text there for a moment.
        if (at < longPath.size() && text[at] != u'\\') continue;
        const char16_t kept = text[at];
        text[at] = u'\0';
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(text));
        text[at] = kept;
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            // A missing component ends the check with false, since nothing lies beyond it. Any
            // other error, such as access denied, counts as a link.
            return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        if (at >= longPath.size()) return false;
    }
}

bool directoryInUse(const char* directory) {
    WideText longPath;
    if (!extendedLengthPath(directory, longPath)) return false;
    // Opens the directory itself, not a link's target, asking for DELETE while sharing everything.
    // Only a sharing violation means another handle holds it; any other failure gives false.
    FileHandle probe(CreateFileW(wide(longPath), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
    return !probe.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}
