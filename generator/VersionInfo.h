// The version information resource (the numbers and texts Windows shows
// in a file's properties), in its standard layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <map>

struct VersionInfo {
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    // Name and UTF-8 value of each string ("CompanyName", "FileVersion",
    // ...), written in name order.
    std::map<std::string, std::string> strings;
};

// "1", "1.2", "1.2.3" or "1.2.3.4", each part 0 to 65535; missing parts
// are 0. False when the text is not such a version.
bool parseVersionNumber(const std::string& text, std::array<uint16_t, 4>& parts);

// The resource bytes (U.S. English, Unicode string table).
std::string encodeVersionInfo(const VersionInfo& info);

// Reads the resource bytes back: the two version numbers and every string
// of every string table. False when the bytes are no version resource.
bool decodeVersionInfo(const std::string& bytes, VersionInfo& info);
