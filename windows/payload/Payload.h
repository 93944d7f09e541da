// payload/: the application's files on disk, and what earlier runs left
// there.
//
// The payload: files carried behind the configuration block, written into a
// fresh temporary directory at every start and deleted at exit.
#pragma once

#include <windows.h>

#include <cstdint>

#include "windows/system/Paths.h"

// Creates the payload directory, writes every payload file into it and
// gives its path (empty when the configuration lists no payload files).
// The file named `skippedName` (when given) is passed over: the runtime
// store already holds what it would give. Ends the process with message
// 1009 on failure.
void extractPayload(char (&directory)[kPathCapacity], const char* skippedName = nullptr);

// Reads one record (length, scrambled bytes) from the executable and writes
// it to `path`; a record of length 0 or less writes nothing.
void writePayloadFile(HANDLE exe, const char* path);

// Copies `length` bytes in pieces of 1 MiB, restoring each with 0x88.
// Returns the internal error code of a failed read ("12") or write ("13"),
// or null.
const char* copyPayloadBytes(HANDLE in, HANDLE out, int32_t length, bool descramble);

// A new empty file with the prefix "qrn" in the user's temporary directory
// (which the caller deletes); ERROR_SUCCESS, or the system's error code for
// why none could be made (the folder is missing, read-only, full, too deep,
// or cannot be named in the code page).
DWORD makeTempFileName(char (&out)[kPathCapacity]);

// Deletes a directory tree; what cannot be deleted is recorded as a pending
// deletion instead. Links (junctions, symbolic links) are removed
// themselves, never followed.
void deleteTree(const char* path);

// Deletes the payload directory; runs once, however the process ends.
void deletePayloadAtExit();
