// The unpacking of a runtime archive (shipped in the payload or downloaded)
// into "jre" beside it, and the selection of the runtime it holds.
#pragma once

#include <windows.h>

// Unpacks jre.tar.gz of the working directory into jre, deletes the
// archive and selects the unpacked runtime; when that runtime does not do,
// ends the process quietly after the VM messages.
void unpackRuntime(HWND progressDialog);
