/*
 * Reads and writes registry string values through the ANSI calls, with RegistryKey closing each
 * key it holds. The pending-deletion lists are strings of "path;" items under one key. Each list
 * is extended by a read, then an append, then a write, while a named mutex shared between launcher
 * processes is held. An empty value written without a terminator reads back correctly, because the
 * reader cuts the data at its first NUL.
 */
#include "windows/system/Registry.h"

#include <cstring>

RegistryKey createRegistryKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return RegistryKey();
    return RegistryKey(key);
}

RegistryKey openRegistryKey(HKEY root, const char* path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, access, &key) != ERROR_SUCCESS) return RegistryKey();
    return RegistryKey(key);
}

RegistryRead readRegistryText(HKEY key, const char* name, NarrowText& value) {
    value.clear();
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    // Other errors from the size query skip the loop and end as Failed.
    if (status == ERROR_FILE_NOT_FOUND) return RegistryRead::Missing;
    // The value may grow between the size query and the read: ask again.
    for (int attempt = 0; attempt < 8 && status == ERROR_SUCCESS; ++attempt) {
        // The type is checked on every attempt, since the value may be rewritten with another type
        // between reads.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return RegistryRead::Failed;
        if (!value.resize(size)) return RegistryRead::Failed;
        DWORD got = size;
        status = RegQueryValueExA(key, name, nullptr, &type,
                                  reinterpret_cast<BYTE*>(value.data()), &got);
        // On ERROR_MORE_DATA, got holds the larger size needed, so the next attempt allocates that
        // much.
        if (status == ERROR_MORE_DATA) {
            size = got;
            status = ERROR_SUCCESS;
            continue;
        }
        if (status != ERROR_SUCCESS) break;
        // The stored data may or may not carry a terminator.
        value.resize(got);
        value.resize(std::strlen(value.c_str()));
        return RegistryRead::Found;
    }
    value.clear();
    // A value deleted during the read counts as Missing; eight growths in a row, or any other
    // error, count as Failed.
    return status == ERROR_FILE_NOT_FOUND ? RegistryRead::Missing : RegistryRead::Failed;
}

bool readRegistryString(HKEY key, const char* name, NarrowText& value) {
    return readRegistryText(key, name, value) == RegistryRead::Found;
}

bool writeRegistryString(HKEY key, const char* name, const char* text, size_t length) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(length)) == ERROR_SUCCESS;
}

PendingDeletionLock::PendingDeletionLock()
    : mutex_(CreateMutexA(nullptr, FALSE, "quarn-pending-deletions")) {
    if (!mutex_) return;
    // The wait lasts up to 5000 ms. WAIT_ABANDONED means an earlier owner ended while holding the
    // mutex, and ownership passes anyway; after a timeout, owned_ stays false and nothing is
    // released.
    const DWORD waited = WaitForSingleObject(mutex_, 5000);
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

PendingDeletionLock::~PendingDeletionLock() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
}

void recordPendingDeletion(const char* path, const char* valueName) {
    PendingDeletionLock lock;
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    if (!key.valid()) return;
    NarrowText items;
    // Missing leaves items empty, so the path starts a new list.
    if (readRegistryText(key.get(), valueName, items) == RegistryRead::Failed) return;
    const size_t kept = items.size();
    const size_t added = std::strlen(path);
    // One extra byte holds the separator: "a;" plus "b" becomes "a;b;".
    if (!items.resize(kept + added + 1)) return;
    std::memcpy(items.data() + kept, path, added);
    items.data()[kept + added] = ';';
    writeRegistryString(key.get(), valueName, items.c_str(), items.size());
}

void recordPendingFile(const char* path) { recordPendingDeletion(path, kPendingFilesValue); }
void recordPendingDir(const char* path) { recordPendingDeletion(path, kPendingDirsValue); }
