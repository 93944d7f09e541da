// The runtime archive a launcher carries or downloads (jre.tar.gz), made
// from what developers have: a runtime folder (jlink's output, an unpacked
// vendor runtime), a vendor's .zip, or a .tar.gz / .tar.
#pragma once

#include <cstdint>
#include <string>

struct RuntimeArchive {
    std::string bytes;     // gzip-compressed tar, one top-level folder
    uint64_t tarSize = 0;  // the uncompressed tar stream (jreArchiveSize)
    std::string sha256;    // of `bytes`, lower-case hexadecimal
    std::string home;      // the top-level folder's name
    std::string processor; // "x86" or "x64"
};

// Makes the archive from `source`. The runtime must hold bin\java.exe, at
// its top or in its one top-level folder; when `architecture` is given
// ("x86" or "x64"), java.exe and the VM libraries must be built for it.
// Returns an error text (one line), or "" with `out` filled.
std::string makeRuntimeArchive(const std::string& source, const std::string& architecture, RuntimeArchive& out);
