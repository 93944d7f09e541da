#include "windows/config/Messages.h"

#include <cwchar>
#include <vector>

#include "common/Immortal.h"
#include "common/MessageText.h"
#include "common/Text.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/UserLogs.h"
#include "windows/system/Registry.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"

namespace {

constexpr size_t kMessageCapacity = 8192;

HWND messageOwner = nullptr;
Immortal<std::vector<NarrowText>> rememberedFiles;
Immortal<std::vector<NarrowText>> rememberedDirs;
void (*processEndCleanup)() = nullptr;
// The thread that began to end the process, 0 until one has.
LONG endingThread = 0;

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

// The first way of ending wins. Another thread that wants to end the
// process meanwhile (the progress dialog closed, the window watcher giving
// up, the VM's exit hook) waits for good: the first one deletes what it
// must and ends the process with its own exit code.
void awaitOtherEnd() {
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    const LONG first = InterlockedCompareExchange(&endingThread, 0, 0);
    if (first != 0 && first != self) Sleep(INFINITE);
}

void runProcessEndCleanup() {
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    const LONG first = InterlockedCompareExchange(&endingThread, self, 0);
    if (first == 0) {
        if (processEndCleanup) processEndCleanup();
        return;
    }
    // Called again by the thread that is ending: its clean-up has run.
    if (first == self) return;
    Sleep(INFINITE);
}

void endProcess(unsigned code) {
    char line[32] = "end: exit code ";
    appendDecimal(line, sizeof line, static_cast<long>(code));
    trace({line});
    // A start that failed leaves its account for support; the program's own
    // exit code is the program's business.
    if (code != 0 && !programStarted) keepFailureAccount();
    runProcessEndCleanup();
    ExitProcess(code);
}

namespace {

size_t openProgressLength = 0;  // of the progress line being written over

// Standard error takes every character: a console through the wide call, a
// file or a pipe as UTF-8, with each line feed written as CR LF as a text
// stream would. (The C runtime's wide streams stop at the first character
// above U+00FF in the "C" locale.)
void writeStandardError(const wchar_t* text) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const size_t length = std::wcslen(text);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, text, static_cast<DWORD>(length), &written, nullptr);
        return;
    }
    const NarrowText utf8 = codePageOfWide(text, CP_UTF8);
    NarrowText bytes;
    if (!bytes.resize(utf8.size() * 2)) return;
    size_t size = 0;
    for (const char* at = utf8.c_str(); *at; ++at) {
        if (*at == '\n') bytes.data()[size++] = '\r';
        bytes.data()[size++] = *at;
    }
    if (size) WriteFile(handle, bytes.c_str(), static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace

void showMessage(const char* text) {
    awaitOtherEnd();
    trace({"message: ", text});
    scheduleTempCleanup();
    if (useMessageBoxes) {
        MessageBoxA(messageOwner, text, configString(config::kErrorTitle), MB_OK | MB_ICONERROR);
    } else {
        const WideText wide = wideOfCodePage(text, CP_ACP);
        writeStandardError(reinterpret_cast<const wchar_t*>(wide.c_str()));
        writeStandardError(L"\n");
    }
}

void showWideMessage(const wchar_t* text) {
    awaitOtherEnd();
    if (tracing()) traceUtf8({"message: ", codePageOfWide(text, CP_UTF8).c_str()});
    scheduleTempCleanup();
    if (useMessageBoxes) {
        MessageBoxW(messageOwner, text, configWideString(config::kWideTitle), MB_OK | MB_ICONERROR);
    } else {
        writeStandardError(text);
        writeStandardError(L"\n");
    }
}

void showProgressLine(const wchar_t* text, bool done) {
    const size_t length = std::wcslen(text);
    if (length > 0) {
        if (openProgressLength > 0) writeStandardError(L"\r");
        writeStandardError(text);
        for (size_t i = length; i < openProgressLength; ++i) writeStandardError(L" ");
        openProgressLength = length;
    }
    // An empty text ends the open line as it stands.
    if (done && openProgressLength > 0) {
        writeStandardError(L"\n");
        openProgressLength = 0;
    }
}

void showConfigMessage(const LauncherError& error) {
    char message[kMessageCapacity];
    fillPlaceholder(message, sizeof message, configString(error.id), error.placeholder, error.value);
    showMessage(message);
}

void showWideConfigMessage(MessageId id, const WidePlaceholder* placeholders, size_t count) {
    WideText message;
    const auto* text = reinterpret_cast<const char16_t*>(configWideString(id));
    if (!fillWidePlaceholders(message, text, placeholders, count)) message.assign(text, WideText::lengthOf(text));
    showWideMessage(reinterpret_cast<const wchar_t*>(message.c_str()));
}

void failWithWideConfigMessage(MessageId id, const WidePlaceholder* placeholders, size_t count) {
    showWideConfigMessage(id, placeholders, count);
    endProcess(1);
}

WideText systemErrorText(DWORD error) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text / sizeof *text, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
    if (length == 0) {
        // No description: the number itself.
        char number[16] = "error ";
        appendDecimal(number, sizeof number, static_cast<long>(error));
        return wideOfCodePage(number, CP_ACP);
    }
    return WideText(reinterpret_cast<const char16_t*>(text), length);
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

