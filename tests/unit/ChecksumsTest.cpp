// The checksum of the stub's gzip reader: a gzip member whose CRC-32 came
// out wrong would fail every runtime archive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/Checksums.h"

namespace {

// One bit at a time, as the definition reads.
uint32_t bitwiseCrc32(const unsigned char* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

const unsigned char* text(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace

TEST(Checksums, KnownValues) {
    EXPECT_EQ(crc32Update(0, text("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc32Update(0, nullptr, 0), 0u);
}

// Every length and start offset around the eight- and sixteen-byte steps,
// fed whole and in two pieces.
TEST(Checksums, MatchTheDefinitionAtEveryAlignmentAndSplit) {
    std::vector<unsigned char> data(70000);
    uint32_t state = 12345;
    for (unsigned char& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    // Up to 40 bytes the tables alone; from 64 on, where the processor
    // can, the folding of 16-byte pieces (four at once from 128) and the
    // rest by the tables.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length = 0; length < 300; length += length < 40 ? 1 : 7) {
            const unsigned char* at = data.data() + offset;
            ASSERT_EQ(crc32Update(0, at, length), bitwiseCrc32(at, length)) << offset << " " << length;
            const size_t half = length / 3;
            ASSERT_EQ(crc32Update(crc32Update(0, at, half), at + half, length - half), bitwiseCrc32(at, length));
        }
    std::memset(data.data(), 0xFF, 20000);
    EXPECT_EQ(crc32Update(0, data.data(), data.size()), bitwiseCrc32(data.data(), data.size()));
}
