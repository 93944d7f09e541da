#include "windows/payload/Payload.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/ArgumentText.h"
#include "common/ConfigFormat.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "windows/config/Configuration.h"
#include "windows/config/ExeFile.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/payload/FileTree.h"
#include "windows/system/Handles.h"
#include "windows/system/Registry.h"
#include "windows/system/Trace.h"

namespace {

[[noreturn]] void failInternally(const char* code) {
    failWithMessage({config::kMsgInternalError, "%ERROR_CODE%", code});
}

constexpr const char* kFileNotCreated = "11";
constexpr const char* kReadFailed = "12";
constexpr const char* kWriteFailed = "13";

bool joinPath(char (&out)[kPathCapacity], const char* directory, const char* name) {
    copyText(out, sizeof out, directory);
    size_t length = std::strlen(out);
    if (length == 0 || out[length - 1] != '\\') appendText(out, sizeof out, "\\");
    return appendText(out, sizeof out, name);
}

// Held open from the creation of the payload directory until its deletion,
// without delete sharing: another launcher clearing old records sees that
// the directory is in use and leaves it alone.
HANDLE payloadDirectoryGuard = INVALID_HANDLE_VALUE;

void holdPayloadDirectory(const char* directory) {
    payloadDirectoryGuard = CreateFileA(directory, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void releasePayloadDirectory() {
    if (payloadDirectoryGuard != INVALID_HANDLE_VALUE) CloseHandle(payloadDirectoryGuard);
    payloadDirectoryGuard = INVALID_HANDLE_VALUE;
}

}  // namespace

namespace {

// The temporary directory cannot take the payload: which folder, and what
// the system says went wrong.
[[noreturn]] void failWithTemporaryDirectory(DWORD error) {
    wchar_t folder[kPathCapacity];
    if (!temporaryDirectoryWide(folder)) folder[0] = L'\0';
    const WideText reason = systemErrorText(error);
    const WidePlaceholder values[] = {{u"%FOLDER%", reinterpret_cast<const char16_t*>(folder)},
                                      {u"%REASON%", reason.c_str()}};
    failWithWideConfigMessage(config::kWideTempFolderUnusable, values, 2);
}

}  // namespace

DWORD makeTempFileName(char (&out)[kPathCapacity]) {
    wchar_t wide[kPathCapacity];
    if (!temporaryDirectoryWide(wide)) return ERROR_FILENAME_EXCED_RANGE;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    // A name outside the code page is taken by its short name; a volume
    // without short names cannot give the VM this folder.
    char directory[kPathCapacity];
    if (!narrowPathFromWide(wide, directory)) return ERROR_NO_UNICODE_TRANSLATION;
    // GetTempFileNameA writes up to MAX_PATH characters.
    if (std::strlen(directory) > MAX_PATH - 14) return ERROR_FILENAME_EXCED_RANGE;
    return GetTempFileNameA(directory, "qrn", 0, out) != 0 ? ERROR_SUCCESS : GetLastError();
}

namespace {

// Large pieces and a XOR over whole words: extraction runs at the speed of
// the disk. One buffer, outside the worker's stack, as one thread copies.
constexpr DWORD kCopyPiece = 1 << 20;
uint64_t copyBuffer[kCopyPiece / sizeof(uint64_t)];
constexpr uint64_t kScrambleWord = 0x0101010101010101ull * config::kPayloadScramble;

void descrambleBytes(DWORD count) {
    const DWORD words = count / sizeof(uint64_t);
    for (DWORD i = 0; i < words; ++i) copyBuffer[i] ^= kScrambleWord;
    auto* bytes = reinterpret_cast<unsigned char*>(copyBuffer);
    for (DWORD i = words * sizeof(uint64_t); i < count; ++i) bytes[i] ^= config::kPayloadScramble;
}

}  // namespace

const char* copyPayloadBytes(HANDLE in, HANDLE out, int32_t length, bool descramble) {
    auto* buffer = reinterpret_cast<unsigned char*>(copyBuffer);
    int32_t done = 0;
    while (done < length) {
        const DWORD request = static_cast<DWORD>(length - done) < kCopyPiece ? static_cast<DWORD>(length - done)
                                                                             : kCopyPiece;
        DWORD got = 0;
        // A read that delivers nothing means the payload was cut short.
        if (!ReadFile(in, buffer, request, &got, nullptr) || got == 0) return kReadFailed;
        if (descramble) descrambleBytes(got);
        DWORD written = 0;
        while (written < got) {
            DWORD wrote = 0;
            if (!WriteFile(out, buffer + written, got - written, &wrote, nullptr) || wrote == 0)
                return kWriteFailed;
            written += wrote;
        }
        done += static_cast<int32_t>(got);
    }
    return nullptr;
}

namespace {

// The length word before each payload file.
int32_t readLength(HANDLE exe) {
    int32_t length = 0;
    if (!ExeFileSource(exe).readInt(length)) failWithText(config::internalErrorText(config::DecodeError::ReadInt));
    return length;
}

}  // namespace

void writePayloadFile(HANDLE exe, const char* path) {
    const int32_t length = readLength(exe);
    if (length <= 0) return;
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failInternally(kFileNotCreated);
    // The file is closed before the failure is reported: the clean-up
    // that follows can then delete it with its directory.
    const char* failure = copyPayloadBytes(exe, file.get(), length, true);
    file.reset();
    if (failure) failInternally(failure);
}

void extractPayload(char (&directory)[kPathCapacity], const char* skippedName) {
    directory[0] = '\0';
    const int32_t count = configInt(config::kPayloadFileCount);
    if (count == 0) return;

    FileHandle exe(openExeFile());
    if (!exe.valid()) failWithText(config::kOpenExeFileError);
    SetFilePointer(exe.get(), payloadPosition, nullptr, FILE_BEGIN);

    // The name goes into `directory` only once the directory is made: the
    // clean-up deletes whatever it names, and a name that could not be
    // created may belong to someone else.
    char made[kPathCapacity];
    if (const DWORD error = makeTempFileName(made)) failWithTemporaryDirectory(error);
    DeleteFileA(made);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    appendText(made, sizeof made, "_dir");
    appendDecimal(made, sizeof made, std::rand());
    if (!CreateDirectoryA(made, nullptr)) failWithTemporaryDirectory(GetLastError());
    copyText(directory, sizeof directory, made);
    holdPayloadDirectory(directory);
    // From here on every end of the process deletes the directory, also
    // when a payload file fails below.
    rememberTempDir(directory);

    NarrowText names(configString(config::kPayloadFileNames));
    char* cursor = names.data() ? names.data() : const_cast<char*>("");
    int32_t handled = 0;
    while (handled < count) {
        const char* name = nextListItem(cursor, ';');
        if (!name) break;
        ++handled;
        if (skippedName && std::strcmp(name, skippedName) == 0) {
            trace({"payload: ", name, " not written, the runtime store holds its runtime"});
            const int32_t length = readLength(exe.get());
            if (length > 0) SetFilePointer(exe.get(), length, nullptr, FILE_CURRENT);
            continue;
        }
        char path[kPathCapacity];
        if (!joinPath(path, directory, name)) failInternally(kFileNotCreated);
        rememberTempFile(path);
        writePayloadFile(exe.get(), path);
    }
}

void deleteTree(const char* path) {
    removeTree(path, [](const char* left, bool directory) {
        if (directory)
            recordPendingDir(left);
        else
            recordPendingFile(left);
    });
}

void deletePayloadAtExit() {
    if (!payloadDirectory[0]) return;
    releasePayloadDirectory();
    // The payload directory is the working directory, and a working
    // directory cannot be removed: step out into the directory above it.
    char parent[kPathCapacity];
    copyText(parent, sizeof parent, payloadDirectory);
    if (char* lastSeparator = std::strrchr(parent, '\\')) {
        lastSeparator[1] = '\0';
        SetCurrentDirectoryA(parent);
    }
    deleteTree(payloadDirectory);
}
