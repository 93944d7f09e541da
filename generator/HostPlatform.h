// What the generator needs of the system it runs on, for Linux and for
// Windows. Every path is UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

// A path from UTF-8 text, and back.
inline std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::u8path(utf8); }
inline std::string textOf(const std::filesystem::path& path) { return path.u8string(); }

// Writes `bytes` to `path` through a temporary file in the same directory,
// renamed into place only when everything was written; the file is
// executable. Returns an empty text, or the reason (and nothing is left
// behind).
std::string replaceFile(const std::string& path, const std::string& bytes);

// Whether `path` is a link (a symbolic link, or on Windows any reparse
// point such as a junction), and where it finally leads: its full path with
// every link resolved, empty when that cannot be found.
bool isLink(const std::filesystem::path& path);
std::filesystem::path resolvedPath(const std::filesystem::path& path);

// The directory the running generator was started from.
std::string generatorDirectory();

// The character as Windows compares file names: upper-cased by the simple
// Unicode case mapping.
char32_t upperCase(char32_t c);
