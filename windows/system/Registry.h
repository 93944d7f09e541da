// The one registry helper: keys, string values, pending deletions.
#pragma once

#include <windows.h>

#include "common/Text.h"
#include "windows/system/Handles.h"

// Key under which pending deletions are recorded (below HKEY_CURRENT_USER).
constexpr const char* kPendingDeletionKey = "SOFTWARE\\veltrano-labs\\quarn\\temp\\";

// Opens or creates `path` below `root` with full access; an empty key on
// failure.
RegistryKey createRegistryKey(HKEY root, const char* path);

// Opens `path` below `root` (for reading unless told otherwise); an empty
// key when it is missing.
RegistryKey openRegistryKey(HKEY root, const char* path, REGSAM access = KEY_READ);

enum class RegistryRead { Found, Missing, Failed };

// Reads a string value whole, however long it is. Missing when there is no
// such value; Failed when it is not a string or cannot be read. The text is
// empty unless it was found.
RegistryRead readRegistryText(HKEY key, const char* name, NarrowText& value);

// readRegistryText, found or not.
bool readRegistryString(HKEY key, const char* name, NarrowText& value);

// Writes a REG_SZ value of `length` bytes (the terminator is not counted).
bool writeRegistryString(HKEY key, const char* name, const char* text, size_t length);

constexpr const char* kPendingFilesValue = "delete_file";
constexpr const char* kPendingDirsValue = "delete_dir";

// Serialises changes of the pending-deletion values between launchers.
// Taken for a short read-modify-write only; after a wait of a few seconds
// the change goes ahead without it.
class PendingDeletionLock {
public:
    PendingDeletionLock();
    ~PendingDeletionLock();
    PendingDeletionLock(const PendingDeletionLock&) = delete;
    PendingDeletionLock& operator=(const PendingDeletionLock&) = delete;

private:
    HANDLE mutex_;
    bool owned_ = false;
};

// Appends "path;" to the value `valueName` of the pending-deletion key.
// Failures are silent: deletion bookkeeping never bothers the user. A value
// that exists but cannot be read is left as it is: earlier items are never
// replaced.
void recordPendingDeletion(const char* path, const char* valueName);
void recordPendingFile(const char* path);
void recordPendingDir(const char* path);
