// SHA-256 (FIPS 180-4) of bytes in memory, as 64 lower-case hexadecimal
// digits: the digest that names a runtime archive in the launcher's store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string sha256Hex(std::string_view bytes);

// The same digest over bytes handed over piece by piece.
class Sha256 {
public:
    void add(std::string_view bytes);
    std::string hex();  // ends the digest

private:
    uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char pending_[64] = {};
    size_t pendingSize_ = 0;
    uint64_t total_ = 0;
};
