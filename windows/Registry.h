// The one registry helper: keys, string values, pending deletions.
#pragma once

#include <windows.h>

#include "../common/Text.h"
#include "Handles.h"

// Key under which pending deletions are recorded (below HKEY_CURRENT_USER).
constexpr const char* kPendingDeletionKey = "SOFTWARE\\veltrano-labs\\quarn\\temp\\";

// Opens or creates `path` below `root` with full access; an empty key on
// failure.
RegistryKey createRegistryKey(HKEY root, const char* path);

// Opens `path` below `root` for reading; an empty key when it is missing.
RegistryKey openRegistryKey(HKEY root, const char* path);

// Reads a string value whole, however long it is. False when it is absent
// or not a string; the text is then empty.
bool readRegistryString(HKEY key, const char* name, NarrowText& value);

// Writes a REG_SZ value of `length` bytes (the terminator is not counted).
bool writeRegistryString(HKEY key, const char* name, const char* text, size_t length);

// Appends "path;" to the value `valueName` of the pending-deletion key.
// Failures are silent: deletion bookkeeping never bothers the user.
void recordPendingDeletion(const char* path, const char* valueName);
void recordPendingFile(const char* path);
void recordPendingDir(const char* path);
