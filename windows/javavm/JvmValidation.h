// Whether one candidate VM is usable: its java.exe, its version (from the
// registry cache or `java -version`), the configured bounds, and the
// loading of its VM library. Nothing here shows a message.
#pragma once

#include <windows.h>

#include "windows/system/Paths.h"

// How long `java -version` may take before the candidate counts as having
// printed no version.
constexpr DWORD kJavaVersionTimeoutMs = 15000;

// home\jre\bin\java.exe when it exists, else home\bin\java.exe.
bool javaExeInHome(char (&javaExe)[kPathCapacity], const char* home);

// Why a candidate was not taken.
enum class Refusal {
    None,            // taken
    Missing,         // no such file
    OtherProcessor,  // built for another processor than the launcher's
    NoVersion,       // printed no version: damaged, or not a Java program
    Version,         // its version is outside the bounds (or a beta)
    NoJavaw,         // a windowed application, and no javaw.exe beside it
};

// Whether a java.exe and its VM library are programs for the launcher's
// processor: None, OtherProcessor, or NoVersion for a file that is no
// program. Nothing is run.
Refusal processorRefusal(const char* javaExe);

// Normalises javaExe (full, lower case; javaw.exe for executable type 1),
// finds its version and tests it against the bounds. Every verdict is
// traced.
Refusal examineJavaExe(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                       const char* maximum);
// The version of a java.exe that examineJavaExe took (by the path it gave
// back); "" for one it never took.
const char* takenVersionOf(const char* javaExe);

// examineJavaExe, answering whether the candidate was taken.
bool validateJavaExe(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                     const char* maximum);
bool validateJavaExe(char (&javaExe)[kPathCapacity], const char* minimum, const char* maximum);

// Runs `javaExe -version` hidden and reads its version line.
bool runJavaVersion(const char* javaExe, char (&version)[kPathCapacity]);

// The VM library of a java.exe: bin\<type>\jvm.dll for the configured type,
// then hotspot, client, server, classic; then the same below
// bin\..\jre\bin. Null when none loads.
HMODULE loadVmLibrary(const char* javaExe);

// Keeps the library's JNI_CreateJavaVM for the launch.
bool bindCreateJavaVm(HMODULE library);
void setCreateJavaVm(FARPROC address);
FARPROC createJavaVmAddress();
