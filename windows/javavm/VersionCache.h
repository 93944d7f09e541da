// The registry cache of VM versions: the version `java -version` printed
// for a java.exe, kept with the file's time so that later starts need not
// run it again. Validation reads and writes it; the start-up sweep and the
// runtime store take out the entries of VMs that are gone.
#pragma once

#include <windows.h>

#include "windows/system/Paths.h"

constexpr const char* kVersionCacheKey = "SOFTWARE\\veltrano-labs\\quarn\\jvms\\";

bool readVersionCache(const char* javaExe, const FILETIME& lastWriteTime, char (&version)[kPathCapacity]);
void writeVersionCache(const char* javaExe, const FILETIME& lastWriteTime, const char* version);
// Deletes the version-cache entries of every java.exe (a full lower-case
// path) for which `matches` says yes.
using CachedJavaMatch = bool (*)(const char* javaExe, const void* context);
void removeVersionCacheEntries(CachedJavaMatch matches, const void* context);
