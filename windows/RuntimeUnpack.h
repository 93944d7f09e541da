// The unpacking of a runtime archive (shipped in the payload or downloaded)
// into the runtime store, or into "jre" beside it, and the selection of the
// runtime it holds.
#pragma once

#include <windows.h>

#include "../common/Text.h"
#include "Paths.h"

// The runtime archive's name in the payload directory, shipped or
// downloaded.
constexpr const char* kRuntimeArchiveName = "jre.tar.gz";

// Unpacks jre.tar.gz of the working directory, deletes the archive and
// selects the unpacked runtime; when that runtime does not do, ends the
// process with exit code 1 after the VM messages. A downloaded archive is kept in
// the store only when its digest was checked against the store's key.
void unpackRuntime(HWND progressDialog, bool downloaded);

// Unpacks a tar archive, gzip-compressed or not, below `target`, moving
// the progress bar; with `written`, adds a line "<size> <path>" for every
// file written. True when the whole archive was read and written.
bool extractTarGz(const char* archivePath, const char* target, HWND dialog, NarrowText* written);

// Archives of current runtimes hold one top-level folder: when `unpacked`
// has no bin\java.exe of its own and exactly one directory that has one,
// that directory is the runtime's home; else `unpacked` itself.
void runtimeHome(const char* unpacked, char (&home)[kPathCapacity]);
