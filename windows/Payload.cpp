/*
 * Copies the payload files stored after the configuration block in the launcher's own executable
 * into a fresh temporary directory, undoing the byte scrambling, and holds that directory open for
 * as long as it exists. At exit the directory is deleted; whatever cannot be deleted is recorded
 * in the registry, and clearPendingDeletions in a later launch retries those items, leaving alone
 * any payload directory another launcher still holds open. Every failure to create, read or write
 * ends the process with the internal-error message and a numeric code.
 */
#include "Payload.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "../common/ArgumentText.h"
#include "../common/ConfigFormat.h"
#include "../common/MessageText.h"
#include "../common/PathText.h"
#include "Configuration.h"
#include "ExeFile.h"
#include "Handles.h"
#include "LaunchState.h"
#include "Messages.h"
#include "Registry.h"

namespace {

[[noreturn]] void failInternally(const char* code) {
    // The configured internal-error text with %ERROR_CODE% replaced by the given code.
    failWithMessage({config::kMsgInternalError, "%ERROR_CODE%", code});
}

constexpr const char* kDirectoryNotCreated = "7";
constexpr const char* kFileNotCreated = "11";
constexpr const char* kReadFailed = "12";
constexpr const char* kWriteFailed = "13";

constexpr DWORD kCopyPiece = 8192;

// Adds a '\' unless the directory already ends in one; an empty directory gives "\name". Returns
// the result of appending the name, false when it did not fit.
bool joinPath(char (&out)[kPathCapacity], const char* directory, const char* name) {
    copyText(out, sizeof out, directory);
    size_t length = std::strlen(out);
    if (length == 0 || out[length - 1] != '\\') appendText(out, sizeof out, "\\");
    return appendText(out, sizeof out, name);
}

// Held open from the creation of the payload directory until its deletion,
// without delete sharing: another launcher clearing old records sees that
// the directory is in use and leaves it alone.
HANDLE payloadDirectoryGuard = INVALID_HANDLE_VALUE;

void holdPayloadDirectory(const char* directory) {
    // Read and write sharing but no delete sharing, so an open for DELETE elsewhere fails with a
    // sharing violation; FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory. If the open
    // fails, the guard stays invalid.
    payloadDirectoryGuard = CreateFileA(directory, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void releasePayloadDirectory() {
    if (payloadDirectoryGuard != INVALID_HANDLE_VALUE) CloseHandle(payloadDirectoryGuard);
    payloadDirectoryGuard = INVALID_HANDLE_VALUE;
}

bool directoryInUse(const char* directory) {
    FileHandle probe(CreateFileA(directory, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Only a sharing violation counts as in use; any other failure, such as the directory being
    // gone, does not.
    return !probe.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

// Deletes a tree depth first; calls `failed` for each file (false) or
// directory (true) that stays. A junction or symbolic link is removed
// itself: what it points to is never touched.
template <typename Failed>
void removeTree(const char* path, Failed failed) {
    // An empty path is left alone.
    if (!path[0]) return;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!(directory ? RemoveDirectoryA(path) : DeleteFileA(path))) failed(path, directory);
        return;
    }
    char pattern[kPathCapacity];
    // A pattern too long for the buffer reports the directory as staying.
    if (!joinPath(pattern, path, "*.*")) {
        failed(path, true);
        return;
    }
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(pattern, &entry));
    // A failed search returns without removing or reporting the directory.
    if (!search.valid()) return;
    do {
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
        char full[kPathCapacity];
        if (!joinPath(full, path, entry.cFileName)) continue;
        // Reparse points in the listing go through the recursion, so the check at its top removes
        // the link itself.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            removeTree(full, failed);
        else if (!DeleteFileA(full))
            failed(full, false);
    } while (FindNextFileA(search.get(), &entry));
    // Closes the search before the directory is removed, so the search no longer holds it.
    search.reset();
    if (!RemoveDirectoryA(path)) failed(path, true);
}

// Carries out one recorded deletion. True when the item is settled (done,
// already gone, or not a payload path and so never to be touched); false
// when it must stay recorded.
bool settlePendingItem(const char* temp, const char* item, bool directory) {
    // 0 means the item is not a payload path; otherwise the length of the payload-directory prefix
    // of item.
    const size_t root = payloadRootLength(temp, item);
    if (root == 0) return true;
    char rootPath[kPathCapacity];
    if (root >= sizeof rootPath) return true;
    std::memcpy(rootPath, item, root);
    rootPath[root] = '\0';
    // A directory another launcher still holds keeps its items recorded.
    if (directoryInUse(rootPath)) return false;
    if (directory)
        removeTree(item, [](const char*, bool) {});
    else
        DeleteFileA(item);
    // Settled only if the item is really gone, whatever the delete calls returned.
    return !fileExists(item);
}

}  // namespace

bool makeTempFileName(char (&out)[kPathCapacity]) {
    char directory[kPathCapacity];
    // GetTempFileNameA needs the directory to be at most MAX_PATH - 14 characters, which the check
    // below enforces.
    DWORD length = GetTempPathA(sizeof directory, directory);
    // GetTempFileNameA writes up to MAX_PATH characters.
    if (length == 0 || length >= sizeof directory || length > MAX_PATH - 14) return false;
    // A unique value of 0 makes GetTempFileNameA create an empty file under the name;
    // extractPayload deletes it.
    return GetTempFileNameA(directory, "qrn", 0, out) != 0;
}

void copyPayloadBytes(HANDLE in, HANDLE out, int32_t length, bool descramble) {
    unsigned char buffer[kCopyPiece];
    int32_t done = 0;
    while (done < length) {
        // Takes a full 8192-byte piece while more than 8191 bytes remain, otherwise the remainder:
        // 10000 bytes are read as 8192 then 1808.
        const DWORD request = length - done > static_cast<int32_t>(kCopyPiece - 1)
                                  ? kCopyPiece
                                  : static_cast<DWORD>(length - done);
        DWORD got = 0;
        // A read that delivers nothing means the payload was cut short.
        if (!ReadFile(in, buffer, request, &got, nullptr) || got == 0) failInternally(kReadFailed);
        if (descramble)
            for (DWORD i = 0; i < got; ++i) buffer[i] ^= config::kPayloadScramble;
        DWORD written = 0;
        // WriteFile may write less than asked, so the rest of the piece is written in further
        // calls.
        while (written < got) {
            DWORD wrote = 0;
            if (!WriteFile(out, buffer + written, got - written, &wrote, nullptr) || wrote == 0)
                failInternally(kWriteFailed);
            written += wrote;
        }
        done += static_cast<int32_t>(got);
    }
}

void writePayloadFile(HANDLE exe, const char* path) {
    const int32_t length = readInt(exe);
    // A zero or negative length creates no file at all.
    if (length <= 0) return;
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failInternally(kFileNotCreated);
    copyPayloadBytes(exe, file.get(), length, true);
}

void extractPayload(char (&directory)[kPathCapacity]) {
    directory[0] = '\0';
    // With no payload files the directory stays empty, which tells deletePayloadAtExit there is
    // nothing to delete.
    const int32_t count = configInt(config::kPayloadFileCount);
    if (count == 0) return;

    FileHandle exe(openExeFile());
    SetFilePointer(exe.get(), payloadPosition, nullptr, FILE_BEGIN);

    // Without a temporary file name there is no directory to create.
    if (!makeTempFileName(directory)) failInternally(kDirectoryNotCreated);
    // Only the unique name is wanted: the empty file is deleted and "_dir" plus a random number is
    // appended to make the directory name.
    DeleteFileA(directory);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    appendText(directory, sizeof directory, "_dir");
    appendDecimal(directory, sizeof directory, std::rand());
    if (!CreateDirectoryA(directory, nullptr)) failInternally(kDirectoryNotCreated);
    // Held from creation, so a concurrent clearPendingDeletions leaves the directory alone.
    holdPayloadDirectory(directory);

    NarrowText names(configString(config::kPayloadFileNames));
    // Null names become an empty list, which ends the loop at once; fewer names than count also
    // stop it early.
    char* cursor = names.data() ? names.data() : const_cast<char*>("");
    int32_t handled = 0;
    while (handled < count) {
        const char* name = nextListItem(cursor, ';');
        if (!name) break;
        char path[kPathCapacity];
        if (!joinPath(path, directory, name)) failInternally(kFileNotCreated);
        // Remembered before writing, so a file left half-written by a failure is still recorded
        // for deletion.
        rememberTempFile(path);
        writePayloadFile(exe.get(), path);
        ++handled;
    }
    // The directory is remembered after its files.
    rememberTempDir(directory);
}

void deleteTree(const char* path) {
    // Whatever stays behind is recorded as a pending file or directory for a later launch.
    removeTree(path, [](const char* left, bool directory) {
        if (directory)
            recordPendingDir(left);
        else
            recordPendingFile(left);
    });
}

void deletePayloadAtExit() {
    if (!payloadDirectory[0]) return;
    // The guard is this launcher's own handle without delete sharing; it is closed first, or the
    // directory could not be removed.
    releasePayloadDirectory();
    // The payload directory is the working directory, and a working
    // directory cannot be removed: step out into the directory above it.
    char parent[kPathCapacity];
    copyText(parent, sizeof parent, payloadDirectory);
    if (char* lastSeparator = std::strrchr(parent, '\\')) {
        // Keeps the trailing '\': "C:\T\qrn1.tmp_dir42" gives "C:\T\".
        lastSeparator[1] = '\0';
        SetCurrentDirectoryA(parent);
    }
    deleteTree(payloadDirectory);
}

void clearPendingDeletions() {
    char temp[kPathCapacity];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    // Leaves one character of room for the '\' appended below.
    if (length == 0 || length >= sizeof temp - 1) return;
    if (temp[length - 1] != '\\') appendText(temp, sizeof temp, "\\");

    for (const char* value : {kPendingFilesValue, kPendingDirsValue}) {
        const bool directories = value == kPendingDirsValue;
        NarrowText items;
        {
            PendingDeletionLock lock;
            RegistryKey key = openRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
            // The continue leaves the block, so the lock is released by its destructor.
            if (!key.valid() || readRegistryText(key.get(), value, items) != RegistryRead::Found) continue;
        }
        // The deletions run without the lock; only the items settled here
        // are then taken out of the value as it stands, so items that other
        // launchers append meanwhile stay.
        std::vector<NarrowText> settled;
        char* cursor = items.data() ? items.data() : const_cast<char*>("");
        while (const char* item = nextListItem(cursor, ';'))
            if (settlePendingItem(temp, item, directories)) settled.emplace_back(item);
        // With nothing settled the registry value is not rewritten.
        if (settled.empty()) continue;

        PendingDeletionLock lock;
        RegistryKey key = openRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
        NarrowText current;
        if (!key.valid() || readRegistryText(key.get(), value, current) != RegistryRead::Found) continue;
        NarrowText kept;
        cursor = current.data() ? current.data() : const_cast<char*>("");
        // Rebuilds the value from the items not settled, each followed by ';': "a;b;c;" with b
        // settled becomes "a;c;".
        while (const char* item = nextListItem(cursor, ';')) {
            bool done = false;
            for (const NarrowText& path : settled) done = done || std::strcmp(path.c_str(), item) == 0;
            if (done) continue;
            appendTo(kept, item);
            appendTo(kept, ";");
        }
        // An empty result deletes the value instead of storing an empty list.
        if (kept.empty())
            RegDeleteValueA(key.get(), value);
        else
            writeRegistryString(key.get(), value, kept.c_str(), kept.size());
    }
}
