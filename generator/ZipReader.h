// Zip files as jars and vendors' runtimes come: the central directory
// (zip64 too) and the entries' bytes, stored or deflated, read piece by
// piece so that memory does not grow with an entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads `size` bytes at `offset` into `out`; false when they are not all
// there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::string& out)>;

struct ZipEntry {
    std::string name;  // as stored ('/' separated, or whatever the writer used)
    uint32_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
};

// The entries of a zip file of `fileSize` bytes. Returns "" or why not, as
// a predicate of the file ("is not a zip file ...").
std::string listZip(const ReadAt& read, uint64_t fileSize, std::vector<ZipEntry>& entries);

// Hands the entry's bytes to `take` piece by piece (at most 1 MiB each),
// checking their size and CRC-32. Returns "" or why not ("is damaged ...");
// an error `take` returns ends the reading and is passed on.
std::string readZipEntry(const ReadAt& read, const ZipEntry& entry,
                         const std::function<std::string(const char* bytes, size_t size)>& take);

// ReadAt over a file on disk (kept open by the function), and its size;
// an empty function when it cannot be opened.
ReadAt readAtFile(const std::string& path, uint64_t& size);
