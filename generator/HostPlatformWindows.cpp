/*
 * The Windows side of the host layer, working on wide paths converted from UTF-8. ReplacingFile
 * creates an exclusive temporary file beside the target, named by process id and attempt number,
 * writes through its handle, and on commit flushes it and moves it over the target. TemporaryFile
 * reserves a similar name in the temporary folder. lastError turns the thread's last error into
 * UTF-8 text with its code, OwnedHandle closes a handle at the end of its scope, upperCase maps
 * through the invariant locale, and resolvedPath asks the system for the final path of an opened
 * file.
 */
#include "HostPlatform.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string lastError() {
    wchar_t* text = nullptr;
    const DWORD code = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, which LocalFree releases.
    // If the call fails, `text` stays null and the message is empty.
    std::wstring message = text ? text : L"";
    LocalFree(text);
    // Trailing line breaks and the final period are dropped so the message fits inside the
    // parentheses of a longer one.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return textOf(fs::path(message)) + " (error " + std::to_string(code) + ")";
}

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle) {
        close();
        handle_ = handle;
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Can be called repeatedly: an invalid handle counts as already closed, and the handle is
    // invalid afterwards either way.
    bool close() {
        const bool ok = !valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) DeleteFileW(pathOf(temporary_).c_str());
    temporary_.clear();
}

std::string ReplacingFile::open() {
    const fs::path target = pathOf(path_);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // CREATE_NEW fails on an existing name, so a leftover file makes the loop try the next attempt
    // number. Any other error ends the loop, and so do 100 taken names; the last error is then
    // reported.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path temp = dir / ("." + textOf(target.filename()) + "." + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(attempt));
        // Share mode 0 keeps other processes from opening the file while it is being written.
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<intptr_t>(file);
            temporary_ = textOf(temp);
            return "";
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return "cannot create a file in " + textOf(dir) + " (" + lastError() + ")";
}

std::string ReplacingFile::write(const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        // WriteFile takes a DWORD count, so the data goes out in pieces of at most 1 MiB. A zero
        // count is treated as failure so the loop cannot go on forever.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes + done, piece, &written, nullptr) || written == 0)
            return "cannot write " + path_ + " (" + lastError() + ")";
        done += written;
    }
    return "";
}

std::string ReplacingFile::writeAt(uint64_t offset, const char* bytes, size_t size) {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER at, end, here = {};
    at.QuadPart = static_cast<LONGLONG>(offset);
    // The current position, normally the end, is saved first and restored afterwards. A following
    // write therefore appends, just as on POSIX, where pwrite leaves the offset alone.
    if (!SetFilePointerEx(file, here, &end, FILE_CURRENT) || !SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
        return "cannot write " + path_ + " (" + lastError() + ")";
    std::string why = write(bytes, size);
    // An error from the write itself takes precedence over a failure to restore the position.
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && why.empty())
        why = "cannot write " + path_ + " (" + lastError() + ")";
    return why;
}

std::string ReplacingFile::commit() {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (!FlushFileBuffers(file)) return "cannot finish " + path_ + " (" + lastError() + ")";
    // Cleared before closing so that discard never closes the handle again. temporary_ remains
    // until the move succeeds.
    handle_ = -1;
    if (!CloseHandle(file)) return "cannot finish " + path_ + " (" + lastError() + ")";
    // With MOVEFILE_WRITE_THROUGH the call returns only once the move has reached the disk.
    if (!MoveFileExW(pathOf(temporary_).c_str(), pathOf(path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "cannot replace " + path_ + " (" + lastError() + ")";
    temporary_.clear();
    return "";
}

TemporaryFile::TemporaryFile(const std::string& suffix) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // Zero means the call failed, and a length above MAX_PATH means the buffer was too small. In
    // either case the current directory is used.
    const fs::path base = length > 0 && length <= MAX_PATH ? fs::path(folder) : fs::path(".");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("quarn-pack-" + std::to_string(GetCurrentProcessId()) + "-" +
                                           std::to_string(attempt) + suffix);
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Only the name is kept. The empty file stays on disk to reserve that name until the
            // destructor deletes it.
            CloseHandle(file);
            path_ = textOf(candidate);
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return;
    }
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) DeleteFileW(pathOf(path_).c_str());
}

std::string generatorDirectory() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size()));
        if (length == 0) return ".";
        // A length equal to the buffer size means the name was cut short, so the buffer is doubled
        // and the call repeated.
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    return textOf(fs::path(self).parent_path());
}

char32_t upperCase(char32_t c) {
    wchar_t units[2];
    int count = 1;
    // A code point above the Basic Multilingual Plane is passed as a surrogate pair: 0x1F600
    // becomes 0xD83D followed by 0xDE00.
    if (c >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(c);
    }
    wchar_t upper[2];
    // A result whose length differs from the input's is not used; the character comes back
    // unchanged.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, units, count, upper, 2, nullptr, nullptr, 0) != count)
        return c;
    // Joins the upper-cased surrogate pair back into one code point.
    if (count == 2) return 0x10000 + ((static_cast<char32_t>(upper[0]) - 0xD800) << 10) + (upper[1] - 0xDC00);
    return upper[0];
}

bool isLink(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

fs::path resolvedPath(const fs::path& path) {
    // Opened through every link on the way; the system names what it
    // reached.
    OwnedHandle file(CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // An access mask of 0 requests no read or write right, and FILE_FLAG_BACKUP_SEMANTICS is what
    // allows a directory to be opened too. A path that cannot be opened yields an empty path.
    if (!file.valid()) return fs::path();
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file.get(), &name[0], static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED);
    if (length == 0 || length >= name.size()) return fs::path();
    name.resize(length);
    // The extended-length prefix is removed: "\\?\UNC\server\share" becomes "\\server\share", and
    // "\\?\C:\dir" becomes "C:\dir".
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) name = L"\\\\" + name.substr(8);
    else if (name.compare(0, 4, L"\\\\?\\") == 0) name = name.substr(4);
    return fs::path(name);
}
