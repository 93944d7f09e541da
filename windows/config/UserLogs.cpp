/*
 * Builds the per-user log folder under the local application data folder one level at a time,
 * making each level and refusing any that is a link. The crash-report pruning and the failure
 * account both work inside that folder and depend on its trailing backslash. keepFailureAccount
 * shares a process-wide flag, so it writes at most once and only while the trace is kept in
 * memory.
 */
#include "windows/config/UserLogs.h"

#include <cstring>
#include <vector>

#include "common/MessageText.h"
#include "windows/system/Handles.h"
#include "windows/system/Trace.h"

namespace {

constexpr const char* kLogFolders[] = {"veltrano-labs", "quarn", "logs"};
constexpr const char* kFailureAccountName = "last-failure.txt";

// Appends a folder and makes it; a folder that is a link may lead into
// anyone's files.
bool enterFolder(char (&path)[kPathCapacity], const char* name) {
    // A false return from appendText means the path outgrew kPathCapacity; an existing folder
    // counts as made.
    if (!appendText(path, sizeof path, "\\") || !appendText(path, sizeof path, name)) return false;
    if (!CreateDirectoryA(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    // The link test runs after the folder is made, so a link that was already there fails the
    // whole chain.
    return !isLink(path);
}

// The launcher's file name without its extension.
bool launcherName(char (&out)[MAX_PATH]) {
    const char* path = launcherPath();
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    if (!copyText(out, sizeof out, name)) return false;
    // Only the last dot is cut: "app.v2.exe" gives "app.v2". A name such as ".exe" leaves nothing
    // and returns false.
    if (char* dot = std::strrchr(out, '.')) *dot = '\0';
    return out[0] != '\0';
}

}  // namespace

bool userLogFolder(char (&out)[kPathCapacity]) {
    char name[MAX_PATH];
    if (!launcherName(name) || !localApplicationData(out)) return false;
    for (const char* folder : kLogFolders)
        if (!enterFolder(out, folder)) return false;
    return enterFolder(out, name) && appendText(out, sizeof out, "\\");
}

void keepNewestCrashReports(const char* folder, unsigned keep) {
    char pattern[kPathCapacity];
    copyText(pattern, sizeof pattern, folder);
    // The pattern is appended directly, so `folder` must already end with a backslash, as
    // userLogFolder's result does.
    if (!appendText(pattern, sizeof pattern, "hs_err_pid*.log")) return;
    struct Report {
        ULONGLONG written;
        char name[MAX_PATH];
    };
    std::vector<Report> reports;
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(pattern, &entry));
    if (!search.valid()) return;
    do {
        // Directories and reparse points are skipped, so a link is neither counted nor deleted.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        Report report;
        // The two halves of the FILETIME are joined into one 64-bit count, so a larger value means
        // a later write.
        report.written = (ULONGLONG(entry.ftLastWriteTime.dwHighDateTime) << 32) | entry.ftLastWriteTime.dwLowDateTime;
        copyText(report.name, sizeof report.name, entry.cFileName);
        reports.push_back(report);
    } while (FindNextFileA(search.get(), &entry));
    search.reset();
    // With `keep` at 0 every report goes; with no more than `keep` reports, none does.
    if (reports.size() <= keep) return;
    // Newest first; the rest go.
    for (size_t i = 0; i < reports.size(); ++i)
        for (size_t j = i + 1; j < reports.size(); ++j)
            if (reports[j].written > reports[i].written) std::swap(reports[i], reports[j]);
    // After sorting, the oldest reports are at the end: with 7 reports and keep 5, indices 5 and 6
    // are deleted.
    for (size_t i = keep; i < reports.size(); ++i) {
        char path[kPathCapacity];
        copyText(path, sizeof path, folder);
        if (appendText(path, sizeof path, reports[i].name)) DeleteFileA(path);
    }
}

void keepFailureAccount() {
    static volatile LONG kept = 0;
    // The first call, from any thread, sets the flag; every later call returns here even if that
    // first write failed.
    if (InterlockedExchange(&kept, 1) != 0) return;
    if (!tracingInMemory()) return;
    char path[kPathCapacity];
    if (!userLogFolder(path) || !appendText(path, sizeof path, kFailureAccountName)) return;
    // CREATE_ALWAYS replaces the previous start's account, and a share mode of 0 keeps others out
    // while it is written.
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    writeTraceInMemory(file.get());
}
