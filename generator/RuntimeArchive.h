// The runtime archive a launcher carries or downloads (jre.tar.gz), made
// from what developers have: a runtime folder (jlink's output, an unpacked
// vendor runtime), a vendor's .zip, or a .tar.gz / .tar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "HostPlatform.h"

struct RuntimeArchive {
    // The archive, a gzip-compressed tar with one top-level folder, in a
    // temporary file that goes with the last copy of this pointer.
    std::shared_ptr<TemporaryFile> file;
    uint64_t size = 0;     // its bytes
    uint64_t tarSize = 0;  // the uncompressed tar stream (jreArchiveSize)
    std::string sha256;    // of `bytes`, lower-case hexadecimal
    std::string home;      // the top-level folder's name
    std::string processor; // "x86" or "x64"
};

// Makes the archive from `source`, file by file: memory does not grow with
// the runtime (a vendor's archive is unpacked into the temporary folder
// first). The runtime must hold bin\java.exe, at
// its top or in its one top-level folder; when `architecture` is given
// ("x86" or "x64"), java.exe and the VM libraries must be built for it.
// Returns an error text (one line), or "" with `out` filled.
std::string makeRuntimeArchive(const std::string& source, const std::string& architecture, RuntimeArchive& out);
