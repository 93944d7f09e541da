#include "windows/start/SingleInstance.h"

#include <windows.h>

#include "common/ConfigFormat.h"
#include "windows/config/Configuration.h"
#include "windows/config/Messages.h"
#include "windows/system/Trace.h"

namespace {

// "Local\" keeps the names within the user's session.
bool objectName(wchar_t (&out)[128], const char* id, const wchar_t* kind) {
    const wchar_t prefix[] = L"Local\\quarn-";
    size_t at = 0;
    for (const wchar_t* part : {prefix, kind}) {
        for (; *part; ++part)
            if (at + 1 < sizeof out / sizeof *out) out[at++] = *part;
    }
    for (; *id; ++id) {
        // The generator writes only ASCII letters, digits, '.', '_', '-'.
        if (at + 1 >= sizeof out / sizeof *out || static_cast<unsigned char>(*id) >= 0x80) return false;
        out[at++] = static_cast<wchar_t>(*id);
    }
    out[at] = L'\0';
    return true;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

// The first visible window without an owner, in the order of the screen
// (the one last in front comes first).
BOOL CALLBACK findMainWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    search->found = window;
    return FALSE;
}

void bringForward(DWORD process) {
    WindowSearch search = {process, nullptr};
    if (process) EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        trace({"single instance: the running copy shows no window yet"});
        return;
    }
    // Asynchronous: a busy copy must not hold this start.
    if (IsIconic(search.found)) ShowWindowAsync(search.found, SW_RESTORE);
    SetForegroundWindow(search.found);
}

}  // namespace

void keepSingleInstance() {
    const char* id = configString(config::kSingleInstanceId);
    wchar_t mutexName[128], processName[128];
    if (!id[0] || !objectName(mutexName, id, L"instance-") || !objectName(processName, id, L"instance-process-"))
        return;
    // Both handles stay open for the whole run: the mutex says that a copy
    // runs, the mapping which process it is.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    if (!mutex) return;
    const DWORD wait = WaitForSingleObject(mutex, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), processName);
        if (mapping) {
            if (auto* shared = static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)))) {
                *shared = GetCurrentProcessId();
                UnmapViewOfFile(shared);
            }
        }
        return;
    }
    trace({"single instance: another copy runs"});
    DWORD running = 0;
    if (HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, processName)) {
        if (auto* shared = static_cast<const DWORD*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD)))) {
            running = *shared;
            UnmapViewOfFile(shared);
        }
        CloseHandle(mapping);
    }
    bringForward(running);
    endProcess(0);
}
