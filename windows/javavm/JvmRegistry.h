// VMs known to the registry: the Java installers' registrations and the
// list of VMs users have located.
#pragma once

#include <windows.h>

#include "windows/system/Paths.h"

constexpr const char* kLocatedJvmsKey = "SOFTWARE\\veltrano-labs\\quarn\\locatedjvms\\";

// The newer of the registered VM and the best located VM (equal versions go
// to the located one).
bool tryRegistry(char (&javaExe)[kPathCapacity], const char* minimum, const char* maximum);

bool findRegisteredJvm(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                       const char* maximum);
bool findBestLocatedJvm(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                        const char* maximum);

// Adds a java.exe to the located list (HKLM where possible, else HKCU).
void recordLocatedJvm(const char* javaExe);
