#include "windows/runtime/RuntimeStore.h"

#include <cstring>
#include <vector>

#include "common/ArgumentText.h"
#include "common/ConfigFormat.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "common/StoreText.h"
#include "windows/config/Configuration.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/javavm/VersionCache.h"
#include "windows/javavm/WinLoader.h"
#include "windows/payload/FileTree.h"
#include "windows/runtime/ArchiveExtraction.h"
#include "windows/system/Handles.h"
#include "windows/system/Trace.h"

namespace {

constexpr const char* kStoreFolders[] = {"veltrano-labs", "quarn", "runtimes"};
constexpr const char* kFileList = "quarn-runtime.files";
constexpr const char* kQuickCheck = "quarn-runtime.check";
constexpr const char* kStagingMark = "quarn-runtime.staging";
// Folders of installs and removals in progress start with this character,
// which no entry name (hexadecimal digits) has.
constexpr char kUnfinishedPrefix = '~';
constexpr uint64_t kTicksPerDay = 24ull * 60 * 60 * 10000000;
// A list longer than this is not one the launcher wrote.
constexpr DWORD kLargestList = 64u << 20;

bool join(char (&out)[kPathCapacity], const char* folder, const char* name) {
    return copyText(out, sizeof out, folder) && appendText(out, sizeof out, "\\") &&
           appendText(out, sizeof out, name);
}

// The store's folder; made where missing when `create` is set.
bool storeRoot(char (&out)[kPathCapacity], bool create, size_t* trustedLength = nullptr) {
    if (!localApplicationData(out)) return false;
    if (trustedLength) *trustedLength = std::strlen(out);
    for (const char* folder : kStoreFolders) {
        if (!appendText(out, sizeof out, "\\") || !appendText(out, sizeof out, folder)) return false;
        if (create && !CreateDirectoryA(out, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

// Where the configured runtime's entry lies: the store, the entry's name,
// and its folder. False when the store is off or cannot be named.
struct EntryPlace {
    char root[kPathCapacity];
    char name[kEntryNameLength + 1];
    char folder[kPathCapacity];
};

bool findEntryPlace(EntryPlace& place, bool create) {
    size_t trusted = 0;
    if (!storeEntryName(runtimeStoreKey(), place.name) || !storeRoot(place.root, create, &trusted) ||
        !join(place.folder, place.root, place.name))
        return false;
    // A store reached through a link may be anyone's folder.
    if (passesThroughLink(place.root, trusted)) {
        trace({"runtime store: not used, reached through a link: ", place.root});
        return false;
    }
    return true;
}

bool readWholeFile(const char* path, NarrowText& out) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return false;
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > kLargestList || !out.resize(size)) return false;
    DWORD got = 0;
    return ReadFile(file.get(), out.data(), size, &got, nullptr) && got == size;
}

bool writeNewFile(const char* path, const NarrowText& text) {
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD wrote = 0;
    const DWORD size = static_cast<DWORD>(text.size());
    if (size && (!WriteFile(file.get(), text.c_str(), size, &wrote, nullptr) || wrote != size)) return false;
    return CloseHandle(file.release()) != 0;
}

// A text file of the entry that starts with `header`; `cursor` is set to
// its first line.
bool readEntryText(const char* entry, const char* fileName, const char* header, NarrowText& text, char*& cursor) {
    char path[kPathCapacity];
    const size_t headerLength = std::strlen(header);
    if (!join(path, entry, fileName) || !readWholeFile(path, text) || text.size() < headerLength ||
        std::memcmp(text.c_str(), header, headerLength) != 0)
        return false;
    cursor = text.data() + headerLength;
    return true;
}

// A file of the entry that is there, is no folder, and has its size.
bool entryFileHasSize(const char* entry, const char* name, uint64_t size, WIN32_FILE_ATTRIBUTE_DATA& data) {
    char path[kPathCapacity];
    return join(path, entry, name) && GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
           !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           fileSizeOf(data.nFileSizeHigh, data.nFileSizeLow) == size;
}

// True when the entry's list is there and every file on it has its size:
// a cleaner or a user may have deleted any of them.
bool entryIsWhole(const char* entry) {
    NarrowText list;
    char* cursor = nullptr;
    if (!readEntryText(entry, kFileList, kFileListHeader, list, cursor)) return false;
    uint64_t size = 0;
    const char* name = nullptr;
    for (ListedFile line; (line = nextListedFile(cursor, size, name)) != ListedFile::End;) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (line == ListedFile::Malformed || !entryFileHasSize(entry, name, size, data)) {
            trace({"runtime store: missing or changed: ", name ? name : kFileList});
            return false;
        }
    }
    return true;
}

// The quick check: the size and last write time of the files that damage
// or removal reaches first. Returns false when the list names none of them
// (the full check stays).
bool writeQuickCheck(const char* entry) {
    char checkPath[kPathCapacity];
    NarrowText list, check(kQuickCheckHeader);
    char* cursor = nullptr;
    if (!join(checkPath, entry, kQuickCheck) || !readEntryText(entry, kFileList, kFileListHeader, list, cursor))
        return false;
    uint64_t size = 0;
    const char* name = nullptr;
    bool any = false;
    for (ListedFile line; (line = nextListedFile(cursor, size, name)) != ListedFile::End;) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (line != ListedFile::File || !isCheckedFile(name) || !entryFileHasSize(entry, name, size, data)) continue;
        char text[48] = "";
        appendDecimal(text, sizeof text, static_cast<long long>(size));
        appendText(text, sizeof text, " ");
        appendDecimal(text, sizeof text, static_cast<long long>(ticksOf(data.ftLastWriteTime)));
        appendTo(check, text);
        appendTo(check, " ");
        appendTo(check, name);
        appendTo(check, "\n");
        any = true;
    }
    DeleteFileA(checkPath);
    return any && writeNewFile(checkPath, check);
}

// At each start, in a time that does not grow with the runtime: the list is
// there, and each file of the quick check has its size and last write
// time. Anything else gets the full check.
bool entryLooksWhole(const char* entry) {
    char listPath[kPathCapacity];
    WIN32_FILE_ATTRIBUTE_DATA data;
    NarrowText check;
    char* cursor = nullptr;
    if (!join(listPath, entry, kFileList) || !GetFileAttributesExA(listPath, GetFileExInfoStandard, &data) ||
        !readEntryText(entry, kQuickCheck, kQuickCheckHeader, check, cursor))
        return false;
    uint64_t size = 0, ticks = 0;
    const char* rest = nullptr;
    const char* name = nullptr;
    bool any = false;
    for (ListedFile line; (line = nextListedFile(cursor, size, rest)) != ListedFile::End;) {
        if (line == ListedFile::Malformed || !splitNumber(rest, ticks, name) ||
            !entryFileHasSize(entry, name, size, data) || ticksOf(data.ftLastWriteTime) != ticks) {
            trace({"runtime store: the quick check found a change: ", name ? name : kQuickCheck});
            return false;
        }
        any = true;
    }
    return any;
}

// The list an entry is made with, from what the unpacking recorded: one
// line a file, with the size it has on disk now. An archive may write a
// path twice (an appended tar, names that differ in case only), and the
// last write is the one that stays.
bool finalFileList(const char* folder, NarrowText& recorded, NarrowText& list) {
    const size_t headerLength = std::strlen(kFileListHeader);
    if (!list.assign(kFileListHeader, headerLength)) return false;
    char* cursor = recorded.data() ? recorded.data() + headerLength : const_cast<char*>("");
    std::vector<const char*> seen;
    uint64_t size = 0;
    const char* name = nullptr;
    for (;;) {
        const ListedFile line = nextListedFile(cursor, size, name);
        if (line == ListedFile::End) return true;
        if (line == ListedFile::Malformed) return false;
        bool listed = false;
        for (const char* earlier : seen) listed = listed || std::strcmp(earlier, name) == 0;
        if (listed) continue;
        seen.push_back(name);
        char path[kPathCapacity];
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!join(path, folder, name) || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
        char text[24] = "";
        appendDecimal(text, sizeof text, static_cast<long long>(fileSizeOf(data.nFileSizeHigh, data.nFileSizeLow)));
        appendTo(list, text);
        appendTo(list, " ");
        appendTo(list, name);
        appendTo(list, "\n");
    }
}

// The list's write time is the entry's last use.
void markUsed(const char* entry) {
    char listPath[kPathCapacity];
    if (!join(listPath, entry, kFileList)) return;
    FileHandle list(CreateFileA(listPath, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    if (list.valid()) SetFileTime(list.get(), nullptr, nullptr, &now);
}

// A name for a folder of an install or a removal, unique to this process.
bool unfinishedFolder(char (&out)[kPathCapacity], const char* root, const char* entryName, const char* kind) {
    char name[80] = {kUnfinishedPrefix, '\0'};
    appendText(name, sizeof name, entryName);
    appendText(name, sizeof name, kind);
    appendDecimal(name, sizeof name, static_cast<long>(GetCurrentProcessId()));
    appendText(name, sizeof name, ".");
    appendDecimal(name, sizeof name, static_cast<long>(GetTickCount() & 0x7FFFFFFF));
    return join(out, root, name);
}

void ignoreRemovalFailure(const char*, bool) {}

// The names in a folder of the store, but for its marks.
std::vector<NarrowText> unmarkedChildren(const char* folder) {
    std::vector<NarrowText> children;
    char pattern[kPathCapacity];
    if (!join(pattern, folder, "*")) return children;
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(pattern, &entry));
    if (!search.valid()) return children;
    do {
        const char* name = entry.cFileName;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || _stricmp(name, kFileList) == 0 ||
            _stricmp(name, kStagingMark) == 0)
            continue;
        children.emplace_back(name);
    } while (FindNextFileA(search.get(), &entry));
    return children;
}

// Deletes a folder of the store. A link in the store's place is removed
// itself, and nothing it points to is read or deleted. The marks go last,
// and only once everything else has gone: whatever cannot be deleted now
// (a file held open) still carries one for a later sweep.
void removeStoreFolder(const char* folder) {
    // removeTree takes a link away as a link.
    if (isLink(folder)) {
        removeTree(folder, ignoreRemovalFailure);
        return;
    }
    for (const NarrowText& name : unmarkedChildren(folder)) {
        char child[kPathCapacity];
        if (join(child, folder, name.c_str())) removeTree(child, ignoreRemovalFailure);
    }
    if (!unmarkedChildren(folder).empty()) {
        trace({"runtime store: kept for a later sweep: ", folder});
        return;
    }
    char mark[kPathCapacity];
    if (join(mark, folder, kStagingMark)) DeleteFileA(mark);
    if (join(mark, folder, kFileList)) DeleteFileA(mark);
    RemoveDirectoryA(folder);
}

// Takes an entry out of its name, then deletes it. An entry whose runtime
// a running launcher uses cannot be moved and stays.
void retireEntry(const char* root, const char* entryName) {
    char entry[kPathCapacity], retired[kPathCapacity];
    if (!join(entry, root, entryName) || !unfinishedFolder(retired, root, entryName, ".retired.") ||
        !MoveFileExA(entry, retired, 0))
        return;
    trace({"runtime store: removing ", entry});
    removeStoreFolder(retired);
    // Its versions stay cached under the entry's name, which a new entry
    // of the same runtime may take again: they go too.
    char prefix[kPathCapacity];
    if (!makeFullPath(prefix, entry) || !appendText(prefix, sizeof prefix, "\\")) return;
    removeVersionCacheEntries(
        [](const char* javaExe, const void* context) {
            const char* folder = static_cast<const char*>(context);
            return std::strncmp(javaExe, folder, std::strlen(folder)) == 0;
        },
        prefix);
}

// The configured entry's place holds a link: it is removed as a link (or
// left alone when it cannot be) and never followed.
bool usableEntryPlace(const EntryPlace& place) {
    if (!isLink(place.folder)) return true;
    trace({"runtime store: a link in the place of ", place.folder});
    removeTree(place.folder, ignoreRemovalFailure);
    return !pathPresent(place.folder);
}

// An entry this start found whole but could not run is not taken again in
// this process: retired when it can be, else passed over.
bool rejectedEntry = false;
// The selected VM is the stored runtime's.
bool selectedFromStore = false;

void rejectEntry(const EntryPlace& place) {
    rejectedEntry = true;
    retireEntry(place.root, place.name);
}

}  // namespace

const char* runtimeStoreKey() {
    const char* key = configString(config::kRuntimeStoreKey);
    return isDigestText(key) ? key : "";
}

bool useStoredRuntime() {
    EntryPlace place;
    if (!findEntryPlace(place, false) || !pathPresent(place.folder) || !usableEntryPlace(place)) return false;
    if (!entryLooksWhole(place.folder)) {
        // An entry of an earlier launcher has no quick check yet; a damaged
        // one fails the full check and is made again.
        if (!entryIsWhole(place.folder)) {
            retireEntry(place.root, place.name);
            return false;
        }
        writeQuickCheck(place.folder);
    }
    char home[kPathCapacity];
    runtimeHome(place.folder, home);
    trace({"runtime store: ", home});
    if (!selectJavaVm(false, home, false)) {
        // Damaged in a way its list cannot show (a file changed in place):
        // made again from the archive, once.
        trace({"runtime store: the stored runtime cannot be used"});
        rejectEntry(place);
        return false;
    }
    markUsed(place.folder);
    selectedFromStore = true;
    return true;
}

void discardStoredRuntime() {
    if (!selectedFromStore) return;
    EntryPlace place;
    char listPath[kPathCapacity];
    if (!findEntryPlace(place, false) || !join(listPath, place.folder, kFileList)) return;
    // Its library is loaded and its folder cannot move now: without its
    // list it counts as damaged, and the next start makes it again.
    trace({"runtime store: the stored runtime failed; the next start unpacks it again"});
    DeleteFileA(listPath);
}

bool installStoredRuntime(const char* archive, HWND progressDialog, char (&home)[kPathCapacity]) {
    EntryPlace place;
    if (!findEntryPlace(place, true)) return false;
    const char* root = place.root;
    const char* name = place.name;
    const char* entry = place.folder;
    if (!usableEntryPlace(place)) return false;
    if (pathPresent(entry)) {
        if (rejectedEntry) {
            trace({"runtime store: ", entry, " could not be replaced"});
            return false;
        }
        if (entryIsWhole(entry)) {
            runtimeHome(entry, home);
            markUsed(entry);
            selectedFromStore = true;
            return true;
        }
        retireEntry(root, name);
    }

    char staging[kPathCapacity], mark[kPathCapacity];
    if (!unfinishedFolder(staging, root, name, ".") || !CreateDirectoryA(staging, nullptr)) return false;
    // The mark comes first, and the folder is held open without delete
    // sharing while it fills: another launcher's sweep leaves it alone.
    join(mark, staging, kStagingMark);
    writeNewFile(mark, NarrowText());
    FileHandle hold(CreateFileA(staging, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    trace({"runtime store: unpacking into ", staging});

    NarrowText recorded(kFileListHeader), list;
    char stagedHome[kPathCapacity], javaExe[kPathCapacity], listPath[kPathCapacity];
    bool whole = extractTarGz(archive, staging, progressDialog, &recorded) && finalFileList(staging, recorded, list);
    if (whole) {
        runtimeHome(staging, stagedHome);
        // A runtime this launcher cannot load is not kept: the caller
        // unpacks it where the refusal can name it, and it goes at exit.
        whole = javaExeInHome(javaExe, stagedHome) && fileExists(javaExe) &&
                processorRefusal(javaExe) == Refusal::None && join(listPath, staging, kFileList) &&
                writeNewFile(listPath, list);
        if (whole) writeQuickCheck(staging);
    }
    DeleteFileA(mark);
    hold.reset();
    if (!whole) {
        trace({"runtime store: the archive holds no whole runtime"});
        removeStoreFolder(staging);
        return false;
    }
    // Of two launchers that unpack the same runtime at once, the first to
    // rename its folder wins; the other takes that entry.
    if (!MoveFileExA(staging, entry, 0)) {
        trace({"runtime store: another launcher made ", entry});
        removeStoreFolder(staging);
        if (!entryIsWhole(entry)) return false;
    }
    runtimeHome(entry, home);
    markUsed(entry);
    selectedFromStore = true;
    return true;
}

void sweepRuntimeStore(unsigned maximumIdleDays) {
    char root[kPathCapacity], pattern[kPathCapacity];
    size_t trusted = 0;
    if (!storeRoot(root, false, &trusted) || !join(pattern, root, "*")) return;
    // The store reached through a link may be anyone's folder.
    if (!pathPresent(root) || passesThroughLink(root, trusted)) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t idleSince = ticksOf(now) - maximumIdleDays * kTicksPerDay;
    const uint64_t unfinishedSince = ticksOf(now) - kTicksPerDay;

    struct Found {
        NarrowText name;
        bool unfinished;
    };
    std::vector<Found> found;
    WIN32_FIND_DATAA item;
    FindHandle search(FindFirstFileA(pattern, &item));
    if (!search.valid()) return;
    do {
        if ((item.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const bool unfinished = item.cFileName[0] == kUnfinishedPrefix;
        if (unfinished || isEntryName(item.cFileName)) found.push_back({NarrowText(item.cFileName), unfinished});
    } while (FindNextFileA(search.get(), &item));
    search.reset();

    for (const Found& folder : found) {
        char path[kPathCapacity], mark[kPathCapacity];
        if (!join(path, root, folder.name.c_str())) continue;
        FILETIME marked;
        const bool listed = join(mark, path, kFileList) && queryFile(mark, &marked);
        if (folder.unfinished) {
            if (!listed && !(join(mark, path, kStagingMark) && queryFile(mark, &marked))) continue;
            if (ticksOf(marked) > unfinishedSince || directoryInUse(path)) continue;
            trace({"runtime store: removing ", path});
            removeStoreFolder(path);
        } else if (listed && ticksOf(marked) < idleSince) {
            retireEntry(root, folder.name.c_str());
        }
    }
}
