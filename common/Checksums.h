// The two checksums of the deflate formats: CRC-32 (gzip's trailer) and
// Adler-32 (zlib's). Both continue from a previous value, so that a stream
// can be checked piece by piece; both start from their value for no bytes
// (0 and 1).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t length);
uint32_t adler32Update(uint32_t adler, const unsigned char* bytes, size_t length);
