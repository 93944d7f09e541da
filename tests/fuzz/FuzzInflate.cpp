// libFuzzer target: the gzip reader, as it meets a runtime archive that a
// download cut short or a disk damaged. A finding is a read or write out of
// bounds, an output that never ends, or a hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/Inflate.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Pieces of changing sizes, so that every refill path is taken.
int32_t readPiece(void* context, unsigned char* into, uint32_t capacity) {
    auto* input = static_cast<Input*>(context);
    size_t n = input->size - input->at;
    const size_t piece = 1 + (input->at * 31) % 997;
    if (n > piece) n = piece;
    if (n > capacity) n = capacity;
    std::memcpy(into, input->data + input->at, n);
    input->at += n;
    return static_cast<int32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{data, size};
    GzipInflater inflater(readPiece, &input);
    static unsigned char out[70000];
    uint64_t total = 0;
    for (uint32_t ask = 1;; ask = ask * 13 % 65521 + 1) {
        const int32_t got = inflater.read(out, ask);
        if (got < 0 || got == 0) break;
        if (static_cast<uint32_t>(got) > ask) std::abort();
        total += static_cast<uint32_t>(got);
        // DEFLATE expands at most 1032 times (a match of 258 from two bits,
        // a stored block of 64 KiB from five bytes): more is a loop.
        if (total > 1100 * static_cast<uint64_t>(size) + 70000) std::abort();
    }
    return 0;
}
