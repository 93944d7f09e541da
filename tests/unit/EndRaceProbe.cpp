// Two ways of ending the process at once: the clean-up of the first must
// finish, and its exit code stand, while the second waits.
//
//   end_race_probe            runs itself as the child below and checks it
//   end_race_probe child DIR  one thread ends with 3 while its clean-up
//                             writes DIR\cleanup-done slowly; the main
//                             thread then ends with 5
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "windows/config/Messages.h"

namespace {

HANDLE cleanupStarted = nullptr;
std::string marker;

void slowCleanup() {
    SetEvent(cleanupStarted);
    Sleep(500);
    HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
}

DWORD WINAPI firstEnd(void*) { endProcess(3); }

int child(const char* directory) {
    marker = std::string(directory) + "\\cleanup-done";
    cleanupStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    setProcessEndCleanup(slowCleanup);
    CreateThread(nullptr, 0, firstEnd, nullptr, 0, nullptr);
    WaitForSingleObject(cleanupStarted, INFINITE);
    endProcess(5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "child") == 0) return child(argv[2]);

    char directory[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    std::string scratch = std::string(directory) + "qrace" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(scratch.c_str(), nullptr);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = "\"" + std::string(self) + "\" child \"" + scratch + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 2;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    const std::string done = scratch + "\\cleanup-done";
    const bool cleaned = GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileA(done.c_str());
    RemoveDirectoryA(scratch.c_str());
    std::printf("exit code %lu (expected 3), clean-up %s\n", code, cleaned ? "finished" : "cut short");
    return code == 3 && cleaned ? 0 : 1;
}
