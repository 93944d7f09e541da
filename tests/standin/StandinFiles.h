// Files beside a stand-in runtime program that tell it how to behave and
// record what happened to it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The module's directory in the code page: by its short name where the
// long one has characters the code page lacks, as a runtime in a folder of
// any name must still find its files.
inline std::string directoryOf(HMODULE module) {
    std::vector<wchar_t> wide(32768), shortName(32768);
    const DWORD length = GetModuleFileNameW(module, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0 || length >= wide.size()) return "";
    const DWORD shortLength = GetShortPathNameW(wide.data(), shortName.data(), static_cast<DWORD>(shortName.size()));
    const wchar_t* name = shortLength > 0 && shortLength < shortName.size() ? shortName.data() : wide.data();
    std::vector<char> path(65536);
    WideCharToMultiByte(CP_ACP, 0, name, -1, path.data(), static_cast<int>(path.size()), nullptr, nullptr);
    std::string text(path.data());
    return text.substr(0, text.find_last_of('\\') + 1);
}

// A text of the code page in UTF-8, as the logs are read.
inline std::string utf8OfCodePage(const std::string& text) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(units > 0 ? units : 1);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> out(bytes > 0 ? bytes : 1);
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, out.data(), bytes, nullptr, nullptr);
    return out.data();
}

inline void appendLine(const std::string& file, const std::string& line) {
    HANDLE handle = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    std::string text = line + "\n";
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(handle);
}
