#include "Checksums.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define QUARN_CRC_FOLDING 1
#endif

namespace {

// Slicing by eight: row k gives the CRC of a byte followed by k zero
// bytes, so eight input bytes cost eight lookups and no dependent shifts.
// The rows are computed at start-up rather than stored: 8 KiB of tables
// in the image would be more than the rest of the code that unpacks.
struct CrcTables {
    uint32_t row[8][256];
    bool folding = false;  // the processor multiplies without carries
    CrcTables() {
#ifdef QUARN_CRC_FOLDING
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // PCLMULQDQ (ecx bit 1) on SSE2 (edx bit 26).
        folding = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & 2u) && (edx & (1u << 26));
#endif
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

#ifdef QUARN_CRC_FOLDING
// Folding with carry-less multiplication, sixteen bytes at a time. A
// 128-bit piece X, whose first eight bytes are its high-degree half H (the
// bits are reflected), moved on by D bits is H * x^(D+64) + L * x^D; modulo
// the polynomial that is H * (x^(D+32) mod P) + L * (x^(D-32) mod P), each
// constant reflected and shifted left once, where the product lines up
// with the data that follows. The folded remainder has the CRC of the data
// it replaces and is finished by the tables.
struct FoldConstants {
    uint64_t byFour[2];  // D = 512: x^544, x^480
    uint64_t byOne[2];   // D = 128: x^160, x^96
};
constexpr FoldConstants kFold = {{0x154442BD4u, 0x1C6E41596u}, {0x1751997D0u, 0x0CCAA009Eu}};

__attribute__((target("pclmul,sse2"), always_inline)) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"), always_inline)) inline __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Folds the whole sixteen-byte pieces of at least 64 bytes into one and
// writes it to `rest`; returns the bytes taken. The stack may be aligned
// to four bytes only (a thread's start on 32-bit Windows): the function
// aligns its own.
__attribute__((target("pclmul,sse2"), force_align_arg_pointer, noinline)) size_t foldPieces(
    uint32_t crc, const unsigned char* bytes, size_t length, unsigned char* rest) {
    const __m128i byFour = load(reinterpret_cast<const unsigned char*>(kFold.byFour));
    const __m128i byOne = load(reinterpret_cast<const unsigned char*>(kFold.byOne));
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(bytes + 16), x2 = load(bytes + 32), x3 = load(bytes + 48);
    size_t at = 64;
    for (; length - at >= 64; at += 64) {
        x0 = fold(x0, byFour, load(bytes + at));
        x1 = fold(x1, byFour, load(bytes + at + 16));
        x2 = fold(x2, byFour, load(bytes + at + 32));
        x3 = fold(x3, byFour, load(bytes + at + 48));
    }
    __m128i x = fold(fold(fold(x0, byOne, x1), byOne, x2), byOne, x3);
    for (; length - at >= 16; at += 16) x = fold(x, byOne, load(bytes + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return at;
}
#endif

uint32_t tableUpdate(uint32_t crc, const unsigned char* bytes, size_t length) {
    const auto& row = tables.row;
    for (; length >= 8; bytes += 8, length -= 8) {
        const uint32_t low = littleEndianWord(bytes) ^ crc;
        const uint32_t high = littleEndianWord(bytes + 4);
        crc = row[7][low & 0xFF] ^ row[6][(low >> 8) & 0xFF] ^ row[5][(low >> 16) & 0xFF] ^ row[4][low >> 24] ^
              row[3][high & 0xFF] ^ row[2][(high >> 8) & 0xFF] ^ row[1][(high >> 16) & 0xFF] ^ row[0][high >> 24];
    }
    while (length--) crc = (crc >> 8) ^ row[0][(crc ^ *bytes++) & 0xFF];
    return crc;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t length) {
    crc = ~crc;
#ifdef QUARN_CRC_FOLDING
    if (length >= 64 && tables.folding) {
        unsigned char folded[16];
        const size_t taken = foldPieces(crc, bytes, length, folded);
        crc = tableUpdate(0, folded, sizeof folded);
        bytes += taken;
        length -= taken;
    }
#endif
    return ~tableUpdate(crc, bytes, length);
}
