// libFuzzer target: the gzip reader, as it meets a runtime archive that a
// download cut short or a disk damaged. A finding is a read or write out of
// bounds, an output that never ends, a hang, or a member that zlib reads
// whole to bytes other than ours.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// zlib's reading of `data` when it is exactly one whole gzip member.
bool zlibReadsWhole(const uint8_t* data, size_t size, std::vector<unsigned char>& out) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    unsigned char piece[65536];
    while (status == Z_OK && out.size() < (64u << 20)) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof piece - stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{data, size};
    GzipInflater inflater(readPiece, &input);
    std::vector<unsigned char> ours;
    static unsigned char out[70000];
    int32_t got = 0;
    for (uint32_t ask = 1;; ask = ask * 13 % 65521 + 1) {
        got = inflater.read(out, ask);
        if (got < 0 || got == 0) break;
        if (static_cast<uint32_t>(got) > ask) std::abort();
        ours.insert(ours.end(), out, out + got);
        // DEFLATE expands at most 1032 times (a match of 258 from two bits,
        // a stored block of 64 KiB from five bytes): more is a loop.
        if (ours.size() > 1100 * static_cast<uint64_t>(size) + 70000) std::abort();
    }
    std::vector<unsigned char> theirs;
    if (zlibReadsWhole(data, size, theirs) && (got != 0 || ours != theirs)) std::abort();
    return 0;
}
