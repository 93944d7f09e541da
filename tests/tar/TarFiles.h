// The tar reader's byte source from memory and a sink that writes below a
// host directory: shared by the host extractor and the fuzzer.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/TarReader.h"

// Reads in sequence from a buffer the caller owns, and `at` never passes `size`, so a read near
// the end is cut short: with size 10, at 8 and count 5 it copies 2 bytes and returns 2. Once at
// equals size, every read returns 0.
struct MemorySource {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
    int32_t read(void* into, uint32_t count) {
        const size_t left = size - at;
        const size_t n = count < left ? count : left;
        std::memcpy(into, data + at, n);
        at += n;
        return static_cast<int32_t>(n);
    }
    bool skip(uint64_t count) {
        // Comparing count with the bytes left, rather than computing at + count, keeps a huge
        // count from wrapping around; a refused skip leaves at unchanged.
        if (count > size - at) return false;
        at += static_cast<size_t>(count);
        return true;
    }
};

// Writes below `root` (host paths); a null root writes nothing.
struct DirectorySink {
    // An empty root turns every write below into a no-op that reports success.
    std::string root;
    FILE* file = nullptr;
    bool ok = true;

    std::string hostPath(const char* path) const {
        std::string out = root + "/" + path;
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    }
    bool makeParents(const std::string& path) {
        // The search starts past root and its slash, so only directories below root are made: for
        // root "out" and path "out/a/b/f" it makes "out/a" and then "out/a/b". mkdir failures,
        // such as a directory that already exists, are ignored.
        for (size_t at = root.size() + 1; (at = path.find('/', at)) != std::string::npos; ++at)
            mkdir(path.substr(0, at).c_str(), 0755);
        return true;
    }
    bool makeDirectory(const char* path) {
        if (root.empty()) return true;
        const std::string full = hostPath(path);
        makeParents(full);
        struct stat info;
        // A directory that already exists counts as success.
        return mkdir(full.c_str(), 0755) == 0 || (stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }
    bool beginFile(const char* path) {
        if (root.empty()) return true;
        const std::string full = hostPath(path);
        makeParents(full);
        file = std::fopen(full.c_str(), "wb");
        return file != nullptr;
    }
    bool writeFile(const void* bytes, uint32_t count) {
        return root.empty() || std::fwrite(bytes, 1, count, file) == count;
    }
    bool endFile() {
        if (!file) return true;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        return closed;
    }
    void fileStarts() {}
    void dataRead() {}
};
