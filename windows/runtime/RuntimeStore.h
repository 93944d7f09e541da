// The per-user runtime store: a runtime unpacked from an archive whose
// SHA-256 the configuration names (entry 155) is kept in
// %LOCALAPPDATA%\veltrano-labs\quarn\runtimes\<first 16 digits of it>, so
// that later starts neither download nor unpack it again.
//
// An entry is unpacked into a sibling folder and renamed into place with
// its list of files, written last, inside: a folder under the entry's name
// is whole unless a file was lost since, which the list shows. Only folders
// of the store that carry its marks are ever deleted, never through a link.
#pragma once

#include <windows.h>

#include "windows/system/Paths.h"

// The configured digest of the runtime archive to keep, or "" when the
// store is off (no entry, or not a digest).
const char* runtimeStoreKey();

// Selects the stored runtime of the configured archive when the store
// holds it whole, and marks it used. An entry that lost files, or whose VM
// cannot be selected, is taken out of the store, and installStoredRuntime
// makes it again. False when there is none to use (nothing is shown).
bool useStoredRuntime();

// The VM could not be created from the stored runtime that was selected:
// the entry is marked damaged, so that the next start makes it again (a
// process cannot create a second VM).
void discardStoredRuntime();

// Unpacks `archive` into the store (or takes the entry another launcher
// has just made) and gives its runtime's home, marked used. False when the
// store is off, cannot be written, or the archive holds no whole runtime:
// the caller then unpacks it beside the payload.
bool installStoredRuntime(const char* archive, HWND progressDialog, char (&home)[kPathCapacity]);

// Removes entries not used for `maximumIdleDays`, and folders of installs
// and removals that were cut short a day or more ago and that no launcher
// holds.
void sweepRuntimeStore(unsigned maximumIdleDays = 90);
