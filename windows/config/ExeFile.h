// The one reader of the launcher's own executable file: the configuration
// block behind the image and, after it, the payload.
#pragma once

#include <windows.h>

#include <cstdint>


// A fresh read handle on the running executable, or INVALID_HANDLE_VALUE.
// Nothing here reports a failure: the callers do, with their own texts.
HANDLE openExeFile();

// Reads exactly `count` bytes; false on a failed or short read.
bool readExact(HANDLE file, void* dest, uint32_t count);

// Reads little-endian int32 words and bytes for the shared block decoder
// and the payload's reader.
class ExeFileSource {
public:
    explicit ExeFileSource(HANDLE file) : file_(file) {}
    bool readInt(int32_t& value);
    bool readBytes(void* dest, uint32_t count) { return readExact(file_, dest, count); }

private:
    HANDLE file_;
};
