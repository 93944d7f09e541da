#include "windows/runtime/RuntimeStep.h"

#include <commctrl.h>
#include <direct.h>

#include <cstdio>
#include <cstdlib>

#include "common/ArgumentText.h"
#include "common/ConfigFormat.h"
#include "common/MessageText.h"
#include "common/StoreText.h"
#include "resources/ResourceIds.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/javavm/WinLoader.h"
#include "windows/runtime/ArchiveExtraction.h"
#include "windows/runtime/ChoiceDialog.h"
#include "windows/runtime/RuntimeDownload.h"
#include "windows/runtime/RuntimeStore.h"
#include "windows/system/Paths.h"
#include "windows/system/Trace.h"

namespace {

constexpr const char* kRuntimeDirectory = "jre";

// The choice dialog runs on the worker thread, owned by the progress dialog;
// a wide dialog where the system has them, like the progress dialog.
INT_PTR showChoiceDialog(HWND progressDialog) {
    if (dialogsAreWide)
        return DialogBoxParamW(moduleInstance, MAKEINTRESOURCEW(IDD_CHOICE), progressDialog, choiceDialogProc, 0);
    return DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(IDD_CHOICE), progressDialog, choiceDialogProc, 0);
}

// A console launcher run by a script (standard input a pipe, a file or
// NUL) has nobody to click in a dialog.
bool standardInputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Says what the search looked for, and where the runtime could be
// downloaded, and fails.
[[noreturn]] void failWithoutChoice(const char* url) {
    trace({"no one at the console to choose: standard input is not a console"});
    NarrowText message(configString(config::kMsgNoJvm));
    const NarrowText searched = searchSummary(configString(config::kSearchList));
    if (!searched.empty()) {
        appendTo(message, "\r\nSearched: ");
        appendTo(message, searched.c_str());
    }
    if (url[0]) {
        appendTo(message, "\r\nDownload: ");
        appendTo(message, url);
    }
    showMessage(message.c_str());
    endProcess(1);
}

// No VM was found (or /manual asked for the choice): the user downloads a
// runtime archive, locates a java.exe (selected by the dialog itself), or
// cancels. True when an archive was downloaded.
bool offerChoice(HWND progressDialog) {
    const char* url = configString(config::kJreDownloadUrl);
    downloadOffered = url[0] != '\0';
    if (consoleFlavour) {
        if (!standardInputIsConsole()) failWithoutChoice(url);
        showProgressLine(L"Waiting for a choice in the dialog ...", true);
    }
    trace({manualMode ? "manual mode: " : "", "the choice dialog"});
    if (showChoiceDialog(progressDialog) != IDC_DOWNLOAD) return false;
    trace({"choice: Download from ", url});
    // The archive goes into the payload directory, whatever folder the
    // user browsed to before choosing Download.
    _chdir(payloadDirectory);
    downloadRuntime(progressDialog, url);
    return true;
}

}  // namespace

void provideRuntime(HWND progressDialog, bool storedRuntime) {
    // A runtime archive that came with the payload is unpacked instead of
    // searching for an installed VM.
    char archive[kPathCapacity] = "";
    if (!_fullpath(archive, kRuntimeArchiveName, sizeof archive)) archive[0] = '\0';
    bool haveArchive = !storedRuntime && archive[0] && fileExists(archive);
    bool downloaded = false;
    if (!storedRuntime && !haveArchive && (manualMode || !selectJavaVm(false, nullptr, false)))
        haveArchive = downloaded = offerChoice(progressDialog);
    _chdir(payloadDirectory);

    progressMaximum = haveArchive ? 150 : 80;
    progressPosition = haveArchive ? 100 : 0;
    SendDlgItemMessageA(progressDialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, progressMaximum));
    if (haveArchive) {
        trace({"unpacking the runtime archive ", archive});
        unpackRuntime(progressDialog, downloaded);
    }
}

void unpackRuntime(HWND progressDialog, bool downloaded) {
    char home[kPathCapacity];
    unpackRuntimeArchive(progressDialog, downloaded, home);
    std::remove(kRuntimeArchiveName);
    // The messages have said why; the program never ran.
    if (!selectJavaVm(true, home, false)) endProcess(1);
}

void unpackRuntimeArchive(HWND progressDialog, bool downloaded, char (&home)[kPathCapacity]) {
    // A runtime goes into the store when the configuration names its
    // archive's digest; a download only once that digest has been checked.
    const bool keep = !downloaded || sameDigest(configString(config::kJreArchiveSha256), runtimeStoreKey());
    if (!keep || !installStoredRuntime(kRuntimeArchiveName, progressDialog, home)) {
        _mkdir(kRuntimeDirectory);
        char target[kPathCapacity];
        if (!_fullpath(target, kRuntimeDirectory, sizeof target)) target[0] = '\0';
        // Whether the runtime is usable is decided by the selection after it.
        if (target[0]) extractTarGz(kRuntimeArchiveName, target, progressDialog, nullptr);
        runtimeHome(target, home);
    }
}
