// What the generator needs of the system it runs on, for Linux and for
// Windows. Every path is UTF-8 text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// A path from UTF-8 text, and back.
inline std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::u8path(utf8); }
inline std::string textOf(const std::filesystem::path& path) { return path.u8string(); }

// A file written piece by piece through a temporary file in the same
// directory, renamed into place by commit() only when everything was
// written; the file is executable. Until then `path` is untouched, and a
// file that is not committed leaves nothing behind. Each call returns an
// empty text, or the reason.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    std::string open();
    std::string write(const char* bytes, size_t size);
    // Bytes already written, written again at `offset`.
    std::string writeAt(uint64_t offset, const char* bytes, size_t size);
    std::string commit();

private:
    void discard();
    std::string path_;
    std::string temporary_;
    intptr_t handle_ = -1;  // a file descriptor, or a HANDLE
};

// Writes `bytes` to `path` as a ReplacingFile.
inline std::string replaceFile(const std::string& path, const std::string& bytes) {
    ReplacingFile file(path);
    std::string why = file.open();
    if (why.empty()) why = file.write(bytes.data(), bytes.size());
    if (why.empty()) why = file.commit();
    return why;
}

// A file of the system's temporary folder, named for this process and
// removed with this object.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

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
