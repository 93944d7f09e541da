// A library planted beside a launcher, as anyone can drop one into a
// Downloads folder. Loaded, it says so in planted-loaded.log beside
// itself. It exports what the stand-in runtime library exports, so that a
// VM library that takes it in place of the real one still loads.
#include <windows.h>

extern "C" __declspec(dllexport) int standinRuntimeProbe() { return 42; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH + 32];
    const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    char* name = path;
    for (char* at = path; *at; ++at)
        if (*at == '\\') name = at + 1;
    char loaded[MAX_PATH];
    lstrcpynA(loaded, name, MAX_PATH);
    lstrcpyA(name, "planted-loaded.log");
    HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                             nullptr);
    if (log == INVALID_HANDLE_VALUE) return TRUE;
    DWORD written = 0;
    WriteFile(log, loaded, lstrlenA(loaded), &written, nullptr);
    WriteFile(log, "\r\n", 2, &written, nullptr);
    CloseHandle(log);
    return TRUE;
}
