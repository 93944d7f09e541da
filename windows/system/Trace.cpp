#include "windows/system/Trace.h"

#include <windows.h>

#include "common/ArgumentText.h"
#include "common/MessageText.h"
#include "common/Text.h"
#include "windows/system/TextCodes.h"

namespace {

constexpr DWORD kTracePathCapacity = 32768;

// The file stays open for the run; every line is one appending write, so
// lines of the worker and the dialog thread never mix.
HANDLE traceFile = INVALID_HANDLE_VALUE;

// Without a file: the account in memory, its lines appended under the lock.
// A start writes a few hundred lines; a program that runs for days writes
// few more, but the account stops growing at the limit all the same.
constexpr size_t kMemoryAccountLimit = 1 << 20;
bool inMemory = false;
CRITICAL_SECTION memoryLock;
NarrowText* memoryAccount = nullptr;
bool memoryAccountFull = false;

void appendDigits(NarrowText& line, unsigned value, unsigned digits = 2) {
    char text[4] = {};
    for (unsigned i = digits; i-- > 0; value /= 10) text[i] = static_cast<char>('0' + value % 10);
    appendTo(line, text);
}

}  // namespace

void startTrace() {
    static wchar_t path[kTracePathCapacity];
    const DWORD length = GetEnvironmentVariableW(L"QUARN_TRACE", path, kTracePathCapacity);
    if (length == 0 || length >= kTracePathCapacity) {
        InitializeCriticalSection(&memoryLock);
        memoryAccount = new NarrowText;
        inMemory = true;
        return;
    }
    traceFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool tracing() { return traceFile != INVALID_HANDLE_VALUE || inMemory; }

bool tracingInMemory() { return inMemory; }

void writeTraceInMemory(HANDLE file) {
    if (!inMemory) return;
    EnterCriticalSection(&memoryLock);
    DWORD written = 0;
    WriteFile(file, memoryAccount->c_str(), static_cast<DWORD>(memoryAccount->size()), &written, nullptr);
    LeaveCriticalSection(&memoryLock);
}

namespace {

void writeLine(std::initializer_list<const char*> pieces, bool ansi) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    NarrowText line;
    appendDigits(line, now.wHour);
    appendTo(line, ":");
    appendDigits(line, now.wMinute);
    appendTo(line, ":");
    appendDigits(line, now.wSecond);
    appendTo(line, ".");
    appendDigits(line, now.wMilliseconds, 3);
    char thread[16] = " [";
    appendDecimal(thread, sizeof thread, static_cast<long>(GetCurrentThreadId()));
    appendText(thread, sizeof thread, "] ");
    appendTo(line, thread);
    for (const char* piece : pieces) {
        if (!piece) continue;
        if (ansi)
            appendTo(line, utf8OfAnsi(piece).c_str());
        else
            appendTo(line, piece);
    }
    appendTo(line, "\r\n");
    if (!inMemory) {
        DWORD written = 0;
        WriteFile(traceFile, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    EnterCriticalSection(&memoryLock);
    if (memoryAccount->size() + line.size() <= kMemoryAccountLimit)
        appendTo(*memoryAccount, line.c_str(), line.size());
    else if (!memoryAccountFull && appendTo(*memoryAccount, "(the account stops here: it reached its limit)\r\n"))
        memoryAccountFull = true;
    LeaveCriticalSection(&memoryLock);
}

}  // namespace

void trace(std::initializer_list<const char*> pieces) {
    if (tracing()) writeLine(pieces, true);
}

void traceUtf8(std::initializer_list<const char*> pieces) {
    if (tracing()) writeLine(pieces, false);
}
