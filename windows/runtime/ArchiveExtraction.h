// The unpacking of a runtime archive: a tar stream, gzip-compressed or
// not, written below a folder, and the runtime's home inside it.
#pragma once

#include <windows.h>

#include "common/Text.h"
#include "windows/system/Paths.h"

// The runtime archive's name in the payload directory, shipped or
// downloaded.
constexpr const char* kRuntimeArchiveName = "jre.tar.gz";

// Unpacks a tar archive, gzip-compressed or not, below `target`, moving
// the progress bar; with `written`, adds a line "<size> <path>" for every
// file written. True when the whole archive was read and written.
bool extractTarGz(const char* archivePath, const char* target, HWND dialog, NarrowText* written);

// Archives of current runtimes hold one top-level folder: when `unpacked`
// has no bin\java.exe of its own and exactly one directory that has one,
// that directory is the runtime's home; else `unpacked` itself.
void runtimeHome(const char* unpacked, char (&home)[kPathCapacity]);
