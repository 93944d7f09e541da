/*
 * Reports failures either in a message box or on standard error, as useMessageBoxes chooses, and
 * ends the process. Each report first records the remembered temporary files and directories as
 * pending deletions in the registry, so they stay recorded however the process then ends.
 * endProcess runs the cleanup set by setProcessEndCleanup, at most once, before ExitProcess.
 */
#include "Messages.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "../common/Immortal.h"
#include "../common/MessageText.h"
#include "../common/Text.h"
#include "Configuration.h"
#include "Registry.h"

namespace {

constexpr size_t kMessageCapacity = 8192;

HWND messageOwner = nullptr;
Immortal<std::vector<NarrowText>> rememberedFiles;
Immortal<std::vector<NarrowText>> rememberedDirs;
void (*processEndCleanup)() = nullptr;
// Set to 1 by the first runProcessEndCleanup that starts the cleanup.
LONG processEndCleanupStarted = 0;

void remember(std::vector<NarrowText>& list, const char* path) {
    list.emplace_back(path);
}

}  // namespace

void setMessageOwner(HWND owner) { messageOwner = owner; }

void rememberTempFile(const char* path) { remember(*rememberedFiles, path); }
void rememberTempDir(const char* path) { remember(*rememberedDirs, path); }

void scheduleTempCleanup() {
    for (const NarrowText& path : *rememberedFiles) recordPendingFile(path.c_str());
    for (const NarrowText& path : *rememberedDirs) recordPendingDir(path.c_str());
}

void setProcessEndCleanup(void (*cleanup)()) { processEndCleanup = cleanup; }

void runProcessEndCleanup() {
    // InterlockedExchange lets only the first caller through, so the cleanup runs once even when
    // two threads end the process or the cleanup itself ends it.
    if (processEndCleanup && InterlockedExchange(&processEndCleanupStarted, 1) == 0) processEndCleanup();
}

void endProcess(unsigned code) {
    runProcessEndCleanup();
    ExitProcess(code);
}

void showMessage(const char* text) {
    // The paths are recorded before the message is shown, so they are recorded even if the process
    // ends while the box is open.
    scheduleTempCleanup();
    if (useMessageBoxes) {
        MessageBoxA(messageOwner, text, configString(config::kErrorTitle), MB_OK | MB_ICONERROR);
    } else {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void showWideMessage(const wchar_t* text) {
    scheduleTempCleanup();
    if (useMessageBoxes) {
        MessageBoxW(messageOwner, text, configWideString(config::kWideTitle), MB_OK | MB_ICONERROR);
    } else {
        std::fputws(text, stderr);
        std::fputwc(L'\n', stderr);
        std::fflush(stderr);
    }
}

void showConfigMessage(const LauncherError& error) {
    char message[kMessageCapacity];
    // Puts error.value in place of error.placeholder in the configured text, in an 8192-byte
    // buffer.
    fillPlaceholder(message, sizeof message, configString(error.id), error.placeholder, error.value);
    showMessage(message);
}

void failWithText(const char* text) {
    showMessage(text);
    endProcess(1);
}

void failWithWideMessage(MessageId id) {
    showWideMessage(configWideString(id));
    endProcess(1);
}

void failWithMessage(const LauncherError& error) {
    showConfigMessage(error);
    endProcess(1);
}

void exitQuietly() {
    // A quiet exit still records the temporary paths, then ends with code 0.
    scheduleTempCleanup();
    endProcess(0);
}
