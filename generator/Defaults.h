// The texts every launcher carries unless its configuration says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DefaultText {
    int32_t id;
    bool wide;
    std::string text;  // UTF-8; "\n" is a line break
};

// Texts that name the application are composed from `applicationName`.
std::vector<DefaultText> defaultTexts(const std::string& applicationName);

constexpr const char* kDefaultApplicationName = "ostraline";
constexpr const char* kDefaultCodePage = "windows-1252";
