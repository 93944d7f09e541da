// Directory links for the tests of deletion: made through the system where
// it can, else (under Wine) with the host's ln on the host paths behind
// the Windows ones.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

namespace filelinks {

// Runs a host program under Wine and waits for `done` to hold. 64-bit
// Wine gives a handle to a host program that cannot be waited on, so the
// outcome is also watched for.
template <typename Done>
bool runHost(std::string command, Done done) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    const bool waited = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int poll = 0; poll < (waited ? 1 : 100); Sleep(50), ++poll)
        if (done()) return true;
    return false;
}

// The host path behind a Windows path under Wine; empty elsewhere.
inline std::string hostPath(const std::string& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return std::string();
    const std::wstring wide(path.begin(), path.end());
    char* host = convert(wide.c_str());
    if (!host) return std::string();
    std::string result = host;
    HeapFree(GetProcessHeap(), 0, host);
    return result;
}

inline bool isLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes `link` a symbolic link to the directory `target`; false when no
// link can be made here.
inline bool makeDirectoryLink(const std::string& link, const std::string& target) {
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && isLink(link)) return true;
    const std::string hostLink = hostPath(link);
    const std::string hostTarget = hostPath(target);
    if (hostLink.empty() || hostTarget.empty()) return false;
    return runHost("/bin/ln -s \"" + hostTarget + "\" \"" + hostLink + "\"", [&link] { return isLink(link); });
}

// Removes a host directory tree (links are not followed by rm).
inline void removeHostTree(const std::string& path) {
    const std::string host = hostPath(path);
    if (host.size() > 1) runHost("/bin/rm -rf \"" + host + "\"", [&path] {
        return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    });
}

}  // namespace filelinks
