// The one reader of the launcher's own executable file: the configuration
// block behind the image and, after it, the payload.
#pragma once

#include <windows.h>

#include <cstdint>


// A fresh read handle on the running executable; fails with
// "Internal Error: openExeFile".
HANDLE openExeFile();

// Reads a little-endian int32; ends the process with
// "Internal Error: readInt" when four bytes cannot be read. (The texts of
// the block are read by the shared decoder through ExeFileSource.)
int32_t readInt(HANDLE file);

// Reads exactly `count` bytes; false on a failed or short read.
bool readExact(HANDLE file, void* dest, uint32_t count);

// Adapter that lets the shared block decoder read from a file handle.
class ExeFileSource {
public:
    explicit ExeFileSource(HANDLE file) : file_(file) {}
    bool readInt(int32_t& value);
    bool readBytes(void* dest, uint32_t count) { return readExact(file_, dest, count); }

private:
    HANDLE file_;
};
