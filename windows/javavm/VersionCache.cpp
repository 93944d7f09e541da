/*
 * Caches the version of each java.exe under HKEY_CURRENT_USER. Each entry is a subkey named after
 * the path, holding the file's LastWriteTime and its version string. A read counts as a hit only
 * while the stored time matches the file's byte for byte, so a java.exe with a new write time is a
 * miss. Removal lists the subkeys, turns their names back into paths and deletes those the
 * caller's predicate matches.
 */
#include "windows/javavm/VersionCache.h"

#include <cstring>
#include <vector>

#include "common/MessageText.h"
#include "common/VersionText.h"
#include "windows/system/Registry.h"

namespace {

// When this gives false, readVersionCache misses and writeVersionCache does nothing.
bool versionCacheKeyName(const char* javaExe, char (&key)[kPathCapacity]) {
    return cacheKeyName(key, sizeof key, kVersionCacheKey, javaExe);
}

}  // namespace

bool readVersionCache(const char* javaExe, const FILETIME& lastWriteTime, char (&version)[kPathCapacity]) {
    char keyName[kPathCapacity];
    if (!versionCacheKeyName(javaExe, keyName)) return false;
    RegistryKey key = openRegistryKey(HKEY_CURRENT_USER, keyName);
    if (!key.valid()) return false;
    unsigned char stored[8];
    DWORD size = sizeof stored;
    DWORD type = 0;
    // Any size other than 8 bytes, or any difference from the file's FILETIME, is a miss.
    if (RegQueryValueExA(key.get(), "LastWriteTime", nullptr, &type, stored, &size) != ERROR_SUCCESS ||
        size != 8 || std::memcmp(stored, &lastWriteTime, 8) != 0)
        return false;
    // A value that fills the whole buffer cannot be a version: a miss.
    size = sizeof version - 1;
    if (RegQueryValueExA(key.get(), "Version", nullptr, &type, reinterpret_cast<BYTE*>(version), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // Ends the string at the length read; the size limit above keeps this index inside the buffer.
    version[size] = '\0';
    return true;
}

void writeVersionCache(const char* javaExe, const FILETIME& lastWriteTime, const char* version) {
    // A runtime unpacked into a payload directory is gone with it: its
    // entry would only add one key to the cache at every start.
    if (isInsidePayloadDirectory(javaExe)) return;
    char keyName[kPathCapacity];
    if (!versionCacheKeyName(javaExe, keyName)) return;
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, keyName);
    if (!key.valid()) return;
    // Neither write's result is checked, so a failed write leaves no error behind.
    RegSetValueExA(key.get(), "LastWriteTime", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lastWriteTime), 8);
    writeRegistryString(key.get(), "Version", version, std::strlen(version));
}

void removeVersionCacheEntries(CachedJavaMatch matches, const void* context) {
    RegistryKey cache = openRegistryKey(HKEY_CURRENT_USER, kVersionCacheKey, KEY_READ | KEY_WRITE);
    if (!cache.valid()) return;
    std::vector<NarrowText> stale;
    char name[kPathCapacity];
    // The loop stops at the first index RegEnumKeyExA does not return, whether the list is done or
    // the call failed.
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(cache.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // The key's name is the path with '/' for '\'.
        char path[kPathCapacity];
        copyText(path, sizeof path, name);
        for (char* at = path; *at; ++at)
            if (*at == '/') *at = '\\';
        if (matches(path, context)) stale.emplace_back(name, length);
    }
    // Keys are deleted only after the listing ends, since deleting during RegEnumKeyExA would
    // shift the indices still to be read.
    for (const NarrowText& key : stale) RegDeleteKeyA(cache.get(), key.c_str());
}
