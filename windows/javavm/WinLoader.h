// javavm/: finding, checking and running a Java VM in this process.
//
// Selecting the Java VM: the search order over the preferred-runtime file,
// the configured search list and the product's own environment variable,
// and the binding of the chosen VM's library.
#pragma once

#include "windows/system/Paths.h"

enum class JvmSource { None = 0, SearchPath = 1, DefinedPath = 2, EnvironmentVariable = 3, Registry = 4 };

// With givenPath only that path is tried (as a java.exe when
// givenIsExecutable, else as a VM home); without it the whole search order.
// True when a VM's library is loaded and its JNI_CreateJavaVM kept.
// Messages 1001 to 1005 are shown only when reportErrors is true.
bool selectJavaVm(bool reportErrors, const char* givenPath, bool givenIsExecutable);

// The version of the VM selectJavaVm chose, as it printed it; "" before.
const char* chosenJavaVersion();

JvmSource searchJavaVm(char (&javaExe)[kPathCapacity], char (&sourceName)[kPathCapacity]);

// The first line of <installationDirectory>\.ostraline\pref_jre.cfg.
bool readPreferredJre(char (&line)[kPathCapacity]);
