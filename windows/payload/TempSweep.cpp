#include "windows/payload/TempSweep.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ArgumentText.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "windows/javavm/VersionCache.h"
#include "windows/payload/FileTree.h"
#include "windows/system/Handles.h"
#include "windows/system/Registry.h"

namespace {

// Carries out one recorded deletion. True when the item is settled (done,
// already gone, or not to be touched: outside a payload directory, or
// reached through a link); false when it must stay recorded.
bool settlePendingItem(const char* temp, const char* item, bool directory) {
    const size_t root = payloadRootLength(temp, item);
    if (root == 0) return true;
    char rootPath[kPathCapacity];
    if (root >= sizeof rootPath) return true;
    std::memcpy(rootPath, item, root);
    rootPath[root] = '\0';
    // A link anywhere below the temporary directory may lead anywhere,
    // and anyone may have planted it: the item is dropped.
    if (passesThroughLink(item, std::strlen(temp))) return true;
    if (directoryInUse(rootPath)) return false;
    if (directory)
        removeTree(item, [](const char*, bool) {});
    else
        removeFile(item);
    return !pathPresent(item);
}

// A name of the directory listing in the narrow form the path rules take;
// false for a name that is not plain ASCII (no payload directory has one).
bool asciiName(const wchar_t* name, char (&out)[MAX_PATH]) {
    size_t i = 0;
    for (; name[i]; ++i) {
        if (name[i] >= 0x80 || i + 1 >= sizeof out) return false;
        out[i] = static_cast<char>(name[i]);
    }
    out[i] = '\0';
    return true;
}

}  // namespace

void clearPendingDeletions() {
    char temp[kPathCapacity];
    if (!temporaryDirectory(temp)) return;

    for (const char* value : {kPendingFilesValue, kPendingDirsValue}) {
        const bool directories = value == kPendingDirsValue;
        NarrowText items;
        {
            PendingDeletionLock lock;
            RegistryKey key = openRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
            if (!key.valid() || readRegistryText(key.get(), value, items) != RegistryRead::Found) continue;
        }
        // The deletions run without the lock; only the items settled here
        // are then taken out of the value as it stands, so items that other
        // launchers append meanwhile stay.
        std::vector<NarrowText> settled;
        char* cursor = items.data() ? items.data() : const_cast<char*>("");
        while (const char* item = nextListItem(cursor, ';'))
            if (settlePendingItem(temp, item, directories)) settled.emplace_back(item);
        if (settled.empty()) continue;

        PendingDeletionLock lock;
        RegistryKey key = openRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
        NarrowText current;
        if (!key.valid() || readRegistryText(key.get(), value, current) != RegistryRead::Found) continue;
        NarrowText kept;
        cursor = current.data() ? current.data() : const_cast<char*>("");
        while (const char* item = nextListItem(cursor, ';')) {
            bool done = false;
            for (const NarrowText& path : settled) done = done || std::strcmp(path.c_str(), item) == 0;
            if (done) continue;
            appendTo(kept, item);
            appendTo(kept, ";");
        }
        if (kept.empty())
            RegDeleteValueA(key.get(), value);
        else
            writeRegistryString(key.get(), value, kept.c_str(), kept.size());
    }
}

void removeAbandonedPayloadDirectories(unsigned minimumAgeSeconds) {
    char temp[kPathCapacity];
    char narrowPattern[kPathCapacity];
    WideText pattern;
    if (!temporaryDirectory(temp) || !copyText(narrowPattern, sizeof narrowPattern, temp) ||
        !appendText(narrowPattern, sizeof narrowPattern, "qrn*") || !extendedLengthPath(narrowPattern, pattern))
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t newest = ticksOf(now) - static_cast<uint64_t>(minimumAgeSeconds) * 10000000u;

    std::vector<NarrowText> abandoned;
    WIN32_FIND_DATAW entry;
    FindHandle search(FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &entry));
    if (!search.valid()) return;
    do {
        char name[MAX_PATH];
        // Links are never followed, and young directories may belong to
        // a launcher that has not taken hold of its directory yet.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                FILE_ATTRIBUTE_DIRECTORY ||
            !asciiName(entry.cFileName, name) || !isPayloadDirectoryName(name, std::strlen(name)) ||
            ticksOf(entry.ftLastWriteTime) > newest)
            continue;
        NarrowText path(temp);
        appendTo(path, name);
        abandoned.push_back(static_cast<NarrowText&&>(path));
    } while (FindNextFileW(search.get(), &entry));
    search.reset();

    for (const NarrowText& directory : abandoned)
        if (!directoryInUse(directory.c_str())) removeTree(directory.c_str(), [](const char*, bool) {});
}

void removePayloadVersionCacheEntries() {
    char temp[kPathCapacity];
    if (!temporaryDirectory(temp)) return;
    removeVersionCacheEntries(
        [](const char* javaExe, const void* context) {
            return payloadRootLength(static_cast<const char*>(context), javaExe) != 0;
        },
        temp);
}

void cleanUpEarlierRuns() {
    clearPendingDeletions();
    removeAbandonedPayloadDirectories();
    removePayloadVersionCacheEntries();
}
