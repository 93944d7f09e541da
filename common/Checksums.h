// CRC-32, the checksum of a gzip member's trailer. It continues from a
// previous value, so that a stream can be checked piece by piece, and
// starts from 0 for no bytes.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t length);
