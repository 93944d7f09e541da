/*
 * Opens the running launcher's own executable by its wide path for reading and reads from it in
 * exact byte counts. ExeFileSource builds its little-endian 32-bit words on top of readExact.
 */
#include "windows/config/ExeFile.h"

#include "common/ConfigFormat.h"
#include "windows/system/Paths.h"

HANDLE openExeFile() {
    // Wide: the launcher's folder may have any name.
    wchar_t path[kPathCapacity];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (launcherPathWide(path))
        file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return file;
}

bool readExact(HANDLE file, void* dest, uint32_t count) {
    unsigned char* at = static_cast<unsigned char*>(dest);
    while (count > 0) {
        DWORD got = 0;
        // A read of zero bytes means the end of the file; returning false here keeps a file
        // shorter than count from looping forever.
        if (!ReadFile(file, at, count, &got, nullptr) || got == 0) return false;
        at += got;
        count -= got;
    }
    return true;
}

bool ExeFileSource::readInt(int32_t& value) {
    unsigned char bytes[4];
    if (!readExact(file_, bytes, 4)) return false;
    value = config::littleEndian32(bytes);
    return true;
}
