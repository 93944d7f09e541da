// Deleting what the launcher wrote below the temporary directory.
//
// The wide calls on "\\?\" paths are used, so that everything the unpacker
// could write, however deep, can be deleted again; links (junctions,
// symbolic links) are removed themselves, never followed.
#pragma once

#include <windows.h>

#include "common/Text.h"

// The path for the wide file calls with no length limit: "\\?\" before a
// full drive path, "\\?\UNC\" for a network path. False when the path is
// relative or cannot be converted.
bool extendedLengthPath(const char* path, WideText& out);

// Deletes a tree depth first; calls `failed` with each file (false) or
// directory (true) that stays. A link is removed itself.
using RemovalFailed = void (*)(const char* path, bool directory);
void removeTree(const char* path, RemovalFailed failed);

// Deletes one file; true when it is gone afterwards (or never was there).
bool removeFile(const char* path);

// True when the path names anything at all, however long it is.
bool pathPresent(const char* path);

// True when a component of `path` after its first `start` characters (the
// last one included) is a link, or cannot be examined. Components that do
// not exist end the walk: nothing below them can be reached.
bool passesThroughLink(const char* path, size_t start);

// True while a running launcher holds the directory (it keeps it open
// without delete sharing for as long as it runs).
bool directoryInUse(const char* directory);
