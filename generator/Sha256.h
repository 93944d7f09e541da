// SHA-256 (FIPS 180-4) of bytes in memory, as 64 lower-case hexadecimal
// digits: the digest that names a runtime archive in the launcher's store.
#pragma once

#include <string>
#include <string_view>

std::string sha256Hex(std::string_view bytes);
