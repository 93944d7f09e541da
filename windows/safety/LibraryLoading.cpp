#include "windows/safety/LibraryLoading.h"

#include "common/MessageText.h"
#include "common/PathText.h"
#include "windows/system/Paths.h"
#include "windows/system/TextCodes.h"

// The search flags of LoadLibraryEx, from the update that brought them to
// every Windows since 7.
#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using AddDllDirectoryFunction = void*(WINAPI*)(const wchar_t*);
using RemoveDllDirectoryFunction = BOOL(WINAPI*)(void*);

// Set once by restrictLibrarySearch, on the main thread before any other
// thread exists.
bool searchFlagsWork = false;
AddDllDirectoryFunction addDllDirectory = nullptr;
RemoveDllDirectoryFunction removeDllDirectory = nullptr;

template <typename Function>
Function kernelFunction(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

bool fullPath(const char* path, char (&out)[kPathCapacity]) {
    const DWORD length = GetFullPathNameA(path, kPathCapacity, out, nullptr);
    return length > 0 && length < kPathCapacity;
}

}  // namespace

void restrictLibrarySearch() {
    auto setDefault = kernelFunction<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories");
    addDllDirectory = kernelFunction<AddDllDirectoryFunction>("AddDllDirectory");
    removeDllDirectory = kernelFunction<RemoveDllDirectoryFunction>("RemoveDllDirectory");
    // The user directories are empty until a VM's bin joins them.
    searchFlagsWork = setDefault && addDllDirectory && removeDllDirectory &&
                      setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
    // Without the flags, at least the working directory leaves the search;
    // every load below then names its library by its full path.
    if (!searchFlagsWork) SetDllDirectoryA("");
}

HMODULE loadSystemLibrary(const char* name) {
    if (searchFlagsWork) return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char path[kPathCapacity];
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path || !appendText(path, sizeof path, "\\") ||
        !appendText(path, sizeof path, name))
        return nullptr;
    return LoadLibraryA(path);
}

HMODULE loadVmLibraryFile(const char* path, const char* runtimeDirectory) {
    // Both must be full paths for the search flags.
    char library[kPathCapacity];
    char runtime[kPathCapacity];
    if (!fullPath(path, library) || !fullPath(runtimeDirectory, runtime)) return nullptr;
    if (searchFlagsWork) {
        wchar_t wideRuntime[kPathCapacity];
        if (!MultiByteToWideChar(CP_ACP, 0, runtime, -1, wideRuntime, kPathCapacity)) return nullptr;
        void* added = addDllDirectory(wideRuntime);
        HMODULE module = LoadLibraryExA(
            library, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // A VM that was not taken leaves no directory in the search.
        if (!module && added) removeDllDirectory(added);
        return module;
    }
    // The library's own directory takes the place of the launcher's, and
    // the runtime directory comes next.
    SetDllDirectoryA(runtime);
    HMODULE module = LoadLibraryExA(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) SetDllDirectoryA("");
    return module;
}

void openLibrarySearchForProgram() {
    if (!searchFlagsWork) {
        // The standard search again, but for the launcher's folder, which
        // cannot be left out without the flags: the working directory (the
        // payload directory) and PATH.
        SetDllDirectoryA(nullptr);
        return;
    }
    // The process's search cannot be widened back to the standard one:
    // what the program's libraries find there under java.exe (the working
    // directory, which holds the payload, and the directories of PATH)
    // joins the VM's directories instead. The launcher's own folder stays
    // out of it.
    wchar_t directory[kPathCapacity];
    const DWORD length = GetCurrentDirectoryW(kPathCapacity, directory);
    if (length > 0 && length < kPathCapacity) addDllDirectory(directory);
    NarrowText directories;
    if (!pathDirectories(directories)) return;
    char* cursor = directories.data();
    while (const char* item = nextListItem(cursor, ';')) {
        const WideText wide = wideOfCodePage(item, CP_ACP);
        const auto* text = reinterpret_cast<const wchar_t*>(wide.c_str());
        if (GetFileAttributesW(text) != INVALID_FILE_ATTRIBUTES) addDllDirectory(text);
    }
}
