// Little-endian fields in byte strings, as Windows program files and
// resources store them. Callers check the bounds.
#pragma once

#include <cstdint>
#include <string>

namespace le {

// Reads two bytes, the lower one first: bytes 0x34 0x12 give 0x1234. The cast to unsigned char
// keeps a byte above 0x7F from spreading its sign bit into the result.
inline uint16_t get16(const std::string& bytes, uint64_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Two 16-bit reads, the one at the lower offset as the low half, so four bytes from offset on must
// exist.
inline uint32_t get32(const std::string& bytes, uint64_t offset) {
    return get16(bytes, offset) | static_cast<uint32_t>(get16(bytes, offset + 2)) << 16;
}

// Eight bytes, built from two 32-bit reads in the same low-first order.
inline uint64_t get64(const std::string& bytes, uint64_t offset) {
    return get32(bytes, offset) | static_cast<uint64_t>(get32(bytes, offset + 4)) << 32;
}

// Overwrites bytes already in the string and does not grow it; offset+1 must lie inside.
inline void put16(std::string& bytes, uint64_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

inline void put32(std::string& bytes, uint64_t offset, uint32_t value) {
    put16(bytes, offset, static_cast<uint16_t>(value & 0xFFFF));
    put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Grows the string by two bytes, low first, unlike put16, which needs the room to exist.
inline void append16(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

inline void append32(std::string& bytes, uint32_t value) {
    append16(bytes, static_cast<uint16_t>(value & 0xFFFF));
    append16(bytes, static_cast<uint16_t>(value >> 16));
}

}  // namespace le
