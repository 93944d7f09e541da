/*
 * Decides once whether the launcher may read files from its own folder. It may not when that
 * folder is the user's Downloads folder, or when the options file's Zone.Identifier stream names a
 * download zone. Folders are compared by their full long names, ignoring case. The answer is
 * cached for the rest of the run.
 */
#include "windows/safety/PlantedInputs.h"

#include <windows.h>

#include <cwchar>

#include "common/ZoneMark.h"
#include "windows/safety/LibraryLoading.h"
#include "windows/system/Handles.h"
#include "windows/system/Paths.h"
#include "windows/system/Trace.h"

namespace {

// FOLDERID_Downloads, {374DE290-123F-4565-9164-39C4925E467B}.
constexpr GUID kDownloadsFolder = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};

using GetKnownFolderPathFunction = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
using FreeTaskMemoryFunction = void(WINAPI*)(void*);

// A folder's full long name, without a trailing separator, for comparing.
bool comparableFolder(const wchar_t* folder, wchar_t (&out)[kPathCapacity]) {
    wchar_t full[kPathCapacity];
    DWORD length = GetFullPathNameW(folder, kPathCapacity, full, nullptr);
    if (length == 0 || length >= kPathCapacity) return false;
    length = GetLongPathNameW(full, out, kPathCapacity);
    // When the long name cannot be had, the full name is used as it stands.
    if (length == 0 || length >= kPathCapacity) std::wcscpy(out, full);
    // Trailing separators are dropped, but a drive root such as "C:\" (size 3) keeps its own.
    size_t size = std::wcslen(out);
    while (size > 3 && out[size - 1] == L'\\') out[--size] = L'\0';
    return true;
}

bool sameFolder(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool launcherFolderIsDownloads() {
    // Both come from the system directory only and stay loaded.
    HMODULE shell = loadSystemLibrary("shell32.dll");
    HMODULE ole = loadSystemLibrary("ole32.dll");
    if (!shell || !ole) return false;
    auto knownFolderPath = reinterpret_cast<GetKnownFolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    auto freeTaskMemory =
        reinterpret_cast<FreeTaskMemoryFunction>(reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")));
    wchar_t* downloads = nullptr;
    if (!knownFolderPath || !freeTaskMemory || FAILED(knownFolderPath(kDownloadsFolder, 0, nullptr, &downloads)) ||
        !downloads)
        return false;
    wchar_t launcher[kPathCapacity], downloadsFolder[kPathCapacity], launcherFolder[kPathCapacity];
    const bool named = comparableFolder(downloads, downloadsFolder);
    freeTaskMemory(downloads);
    if (!named || !launcherPathWide(launcher)) return false;
    if (wchar_t* separator = std::wcsrchr(launcher, L'\\')) *separator = L'\0';
    return comparableFolder(launcher, launcherFolder) && sameFolder(launcherFolder, downloadsFolder);
}

// The options file carries a mark of the Internet zone (where the file
// system keeps such marks).
bool optionsFileMarkedAsDownloaded() {
    wchar_t stream[kPathCapacity];
    // Appended to the launcher's path, this names the alternate data stream of its options file,
    // for example "setup.exe.vmoptions:Zone.Identifier".
    const wchar_t suffix[] = L".vmoptions:Zone.Identifier";
    if (!launcherPathWide(stream)) return false;
    const size_t length = std::wcslen(stream);
    // The count includes the terminating null, so the copy below also ends the string.
    if (length + sizeof suffix / sizeof *suffix > kPathCapacity) return false;
    std::wmemcpy(stream + length, suffix, sizeof suffix / sizeof *suffix);
    FileHandle mark(CreateFileW(stream, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!mark.valid()) return false;
    char text[4096];
    DWORD got = 0;
    // A single read of at most 4096 bytes is all that zoneOfMark sees.
    if (!ReadFile(mark.get(), text, sizeof text, &got, nullptr)) return false;
    return isDownloadZone(zoneOfMark(text, got));
}

}  // namespace

bool filesBesideLauncherTrusted() {
    // -1 until decided, then 1 for trusted and 0 for not.
    static int trusted = -1;
    if (trusted < 0) {
        // A check that cannot be made, such as an unknown Downloads folder or no stream, leaves
        // the answer trusted.
        trusted = 1;
        if (launcherFolderIsDownloads()) {
            trace({"the launcher lies in the Downloads folder: its options file and a jre beside it are not used"});
            trusted = 0;
        } else if (optionsFileMarkedAsDownloaded()) {
            trace({"the options file came from the Internet: it and a jre beside the launcher are not used"});
            trusted = 0;
        }
    }
    return trusted == 1;
}
