// Text conversions for the configuration block: UTF-8 from the TOML file to
// a Windows ANSI code page (narrow entries) and to UTF-16LE (wide entries),
// and back for `inspect`.
#pragma once

#include <optional>
#include <string>

// Converts UTF-8 to the code page (an iconv name such as "windows-1252" or
// "CP1252"). On failure returns nothing and sets `error` to a description
// naming the first character that cannot be converted.
std::optional<std::string> utf8ToCodePage(const std::string& utf8, const std::string& codePage,
                                          std::string& error);

// UTF-8 to UTF-16LE bytes; fails on malformed UTF-8.
std::optional<std::string> utf8ToUtf16le(const std::string& utf8, std::string& error);

// For display: bytes that do not convert become \xNN escapes.
std::string codePageToUtf8(const std::string& bytes, const std::string& codePage);
std::string utf16leToUtf8(const std::string& bytes);

// True when iconv knows the code page.
bool isKnownCodePage(const std::string& codePage);
