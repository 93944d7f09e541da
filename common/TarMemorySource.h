// The tar reader's byte source over bytes in memory: for the generator's
// runtime archives, the unit tests, the host extractor and the fuzzer.
#pragma once

#include <cstring>

#include "common/TarReader.h"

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
        if (count > size - at) return false;
        at += static_cast<size_t>(count);
        return true;
    }
};
