// runtime/: which Java runtime the program runs on, and how it gets there.
//
// The runtime step of the launch: the runtime kept in the store, one
// shipped in the payload, an installed VM, or the user's choice to
// download an archive or locate a java.exe; an archive is unpacked into the
// store or beside the payload.
#pragma once

#include <windows.h>

#include "windows/system/Paths.h"

// After the payload is written (into the working directory): selects the
// VM the program will run on, showing the choice dialog when none is
// found. Ends the process, after saying why, when there is none to use.
// `storedRuntime`: the store's runtime is already selected.
void provideRuntime(HWND progressDialog, bool storedRuntime);

// Unpacks jre.tar.gz of the working directory, deletes the archive and
// selects the unpacked runtime; when that runtime does not do, ends the
// process with exit code 1 after the VM messages.
void unpackRuntime(HWND progressDialog, bool downloaded);

// The unpacking alone: into the store, or beside the payload when the
// archive is not to be kept (a downloaded archive is kept only when its
// digest was checked against the store's key). `home`: the unpacked
// runtime's home.
void unpackRuntimeArchive(HWND progressDialog, bool downloaded, char (&home)[kPathCapacity]);
