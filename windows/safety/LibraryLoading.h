// safety/: what the launcher lets in from folders anyone can write to.
//
// Where the launcher's libraries come from.
//
// A launcher is started from folders anyone can drop files into (a
// Downloads folder), so no library is ever taken from its own folder or
// the working directory: system libraries come from the system directory,
// and a VM's library and what it imports from the VM's own directories.
#pragma once

#include <windows.h>

// Narrows the search of every later load in the process to the system
// directory (and the directories added below). Called first thing.
void restrictLibrarySearch();

// A library of the system, from the system directory only.
HMODULE loadSystemLibrary(const char* name);

// A VM's library by its full path, with its imports looked up in its own
// directory, in `runtimeDirectory` (the VM's bin, which holds the C
// runtime libraries it needs) and in the system directory. The runtime
// directory stays in the search for the VM's own later loads.
HMODULE loadVmLibraryFile(const char* path, const char* runtimeDirectory);

// Just before the VM runs the program: the program's own libraries find
// their dependencies where they would under java.exe, in the working
// directory (the payload directory) and in PATH's directories, while the
// launcher's folder stays out of the search.
void openLibrarySearchForProgram();
