#include "Checksums.h"

#include <cstring>

namespace {

// Slicing by eight: row k gives the CRC of a byte followed by k zero
// bytes, so eight input bytes cost eight lookups and no dependent shifts.
// The rows are computed at start-up rather than stored: 8 KiB of tables
// in the image would be more than the rest of the code that unpacks.
struct CrcTables {
    uint32_t row[8][256];
    CrcTables() {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t crc = byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
            row[0][byte] = crc;
        }
        for (uint32_t byte = 0; byte < 256; ++byte)
            for (int k = 1; k < 8; ++k) row[k][byte] = (row[k - 1][byte] >> 8) ^ row[0][row[k - 1][byte] & 0xFF];
    }
};

// Built before main, while there is one thread.
const CrcTables tables;

// Every target of the launcher and its tools is little-endian: a word is
// four bytes read as they lie.
uint32_t littleEndianWord(const unsigned char* at) {
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t length) {
    const auto& row = tables.row;
    crc = ~crc;
    for (; length >= 8; bytes += 8, length -= 8) {
        const uint32_t low = littleEndianWord(bytes) ^ crc;
        const uint32_t high = littleEndianWord(bytes + 4);
        crc = row[7][low & 0xFF] ^ row[6][(low >> 8) & 0xFF] ^ row[5][(low >> 16) & 0xFF] ^ row[4][low >> 24] ^
              row[3][high & 0xFF] ^ row[2][(high >> 8) & 0xFF] ^ row[1][(high >> 16) & 0xFF] ^ row[0][high >> 24];
    }
    while (length--) crc = (crc >> 8) ^ row[0][(crc ^ *bytes++) & 0xFF];
    return ~crc;
}
