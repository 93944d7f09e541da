// Setting a file's or directory's last-write time into the past, for the
// tests of sweeps that go by age.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace filetimes {

// Sets the last-write time of `path` (a file or a directory, however long
// its path) `seconds` into the past.
inline void age(const std::string& path, unsigned long long seconds) {
    const std::wstring longPath = L"\\\\?\\" + std::wstring(path.begin(), path.end());
    HANDLE handle = CreateFileW(longPath.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= seconds * 10000000ull;
    FILETIME then = {time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &then));
    CloseHandle(handle);
}

}  // namespace filetimes
