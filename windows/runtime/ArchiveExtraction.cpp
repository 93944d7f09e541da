#include "windows/runtime/ArchiveExtraction.h"

#include <commctrl.h>

#include <cstring>

#include "common/ArgumentText.h"
#include "common/ConfigFormat.h"
#include "common/ConfigStore.h"
#include "common/DownloadStatistics.h"
#include "common/Inflate.h"
#include "common/MessageText.h"
#include "common/StoreText.h"
#include "common/TarReader.h"
#include "resources/ResourceIds.h"
#include "windows/config/Configuration.h"
#include "windows/runtime/ReadAhead.h"
#include "windows/system/Handles.h"
#include "windows/system/Paths.h"

namespace {

constexpr DWORD kProgressPacingMs = 200;

// The archive's bytes as a tar stream: inflated when it is gzip-compressed
// (one member after another), passed through when it is not. Read on the
// read-ahead thread.
class ArchiveSource {
public:
    explicit ArchiveSource(HANDLE file) : file_(file), inflater_(readFile, this) {}
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    int32_t read(void* into, uint32_t count) {
        if (!started_ && !start()) return -1;
        int32_t got = 0;
        if (gzip_) {
            got = inflater_.read(into, count);
        } else {
            got = readFile(this, static_cast<unsigned char*>(into), count);
            if (got > 0) consumed_ += static_cast<uint32_t>(got);
        }
        return got;
    }
    // Position in the archive file.
    uint64_t consumed() const { return gzip_ ? inflater_.consumed() : consumed_; }

    // The same, for the thread that reads ahead.
    static int32_t produce(void* self, unsigned char* into, uint32_t capacity) {
        return static_cast<ArchiveSource*>(self)->read(into, capacity);
    }
    static uint64_t position(void* self) { return static_cast<ArchiveSource*>(self)->consumed(); }

private:
    static int32_t readFile(void* context, unsigned char* into, uint32_t capacity) {
        DWORD got = 0;
        if (!ReadFile(static_cast<ArchiveSource*>(context)->file_, into, capacity, &got, nullptr)) return -1;
        return static_cast<int32_t>(got);
    }
    bool start() {
        started_ = true;
        unsigned char magic[2] = {};
        DWORD got = 0;
        if (!ReadFile(file_, magic, sizeof magic, &got, nullptr) ||
            SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return false;
        gzip_ = got == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
        return !gzip_ || inflater_.ready();
    }

    HANDLE file_;
    GzipInflater inflater_;
    bool started_ = false;
    bool gzip_ = false;
    uint64_t consumed_ = 0;
};

// What the tar reader reads from. A type of this file's own: the reader's
// instantiation is then local, and its static buffers stay in .bss (a
// shared instantiation's would be 4 KiB of zeros in the image).
struct TarStream {
    ReadAhead& stream;
    int32_t read(void* into, uint32_t count) { return stream.read(into, count); }
    bool skip(uint64_t count) { return stream.skip(count); }
};

// Writes below the target directory and moves the bar: by the position in
// the tar stream against entry 151, or, without that size, by the position
// in the compressed file against the archive's size. With a list, each file
// written adds a line "<size> <path>" to it.
class RuntimeSink {
public:
    RuntimeSink(const ReadAhead& archive, HWND dialog, const char* target, uint64_t tarSize, uint64_t archiveSize,
                NarrowText* written)
        : archive_(archive), dialog_(dialog), tarSize_(tarSize), archiveSize_(archiveSize), written_(written) {
        copyText(target_, sizeof target_, target);
    }

    bool makeDirectory(const char* path) {
        char full[kPathCapacity];
        return join(full, path) && makeDirectories(full, true);
    }
    bool beginFile(const char* path) {
        char full[kPathCapacity];
        if (!join(full, path) || !makeDirectories(full, false)) return false;
        file_.reset(CreateFileA(full, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file_.valid()) return false;
        copyText(current_, sizeof current_, path);
        fileBytes_ = 0;
        writeFailed_ = false;
        return true;
    }
    bool writeFile(const void* bytes, uint32_t count) {
        fileBytes_ += count;
        DWORD wrote = 0;
        if (!WriteFile(file_.get(), bytes, count, &wrote, nullptr) || wrote != count) writeFailed_ = true;
        return !writeFailed_;
    }
    bool endFile() {
        if (!file_.valid()) return true;
        const bool written = !writeFailed_;
        const bool closed = CloseHandle(file_.release()) != 0;
        if (written && closed && written_) {
            // Runtime files stay far below the 2^63 bytes of a long long.
            char size[24] = "";
            appendDecimal(size, sizeof size, static_cast<long long>(fileBytes_));
            appendTo(*written_, size);
            appendTo(*written_, " ");
            appendTo(*written_, current_);
            appendTo(*written_, "\n");
        }
        return written && closed;
    }
    void fileStarts() { showProgress(); }
    void dataRead() {
        if (GetTickCount() > lastUpdate_ + kProgressPacingMs) {
            lastUpdate_ = GetTickCount();
            showProgress();
        }
    }

private:
    bool join(char (&out)[kPathCapacity], const char* path) {
        copyText(out, sizeof out, target_);
        appendText(out, sizeof out, "\\");
        return appendText(out, sizeof out, path);
    }
    // Creates the missing directories of `path` below the target (the last
    // component too when it is a directory itself). A file in the folder
    // of the one before it, as most are, needs no call at all.
    bool makeDirectories(char (&path)[kPathCapacity], bool whole) {
        const char* separator = std::strrchr(path, '\\');
        const size_t parent = separator ? static_cast<size_t>(separator - path) : 0;
        if (!whole && parent == std::strlen(madeFolder_) && std::strncmp(path, madeFolder_, parent) == 0) return true;
        for (char* at = path + std::strlen(target_) + 1; *at; ++at) {
            if (*at != '\\') continue;
            *at = '\0';
            CreateDirectoryA(path, nullptr);
            *at = '\\';
        }
        if (!whole) {
            copyText(madeFolder_, sizeof madeFolder_, path);
            madeFolder_[parent] = '\0';
            return true;
        }
        return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    }
    void showProgress() {
        const int32_t position = tarSize_ > 0 ? progressPercent(archive_.produced(), tarSize_)
                                              : progressPercent(archive_.position(), archiveSize_);
        SendDlgItemMessageA(dialog_, IDC_PROGRESS_BAR, PBM_SETPOS, position, 0);
    }

    const ReadAhead& archive_;
    HWND dialog_;
    char target_[kPathCapacity];
    uint64_t tarSize_;
    uint64_t archiveSize_;
    NarrowText* written_;
    FileHandle file_;
    bool writeFailed_ = false;
    char current_[kPathCapacity] = "";
    // The folder of the last file written: made already.
    char madeFolder_[kPathCapacity] = "";
    uint64_t fileBytes_ = 0;
    DWORD lastUpdate_ = 0;
};

uint64_t fileSize(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    return fileSizeOf(data.nFileSizeHigh, data.nFileSizeLow);
}

}  // namespace

bool extractTarGz(const char* archivePath, const char* target, HWND dialog, NarrowText* written) {
    const uint64_t tarSize = parseByteCount(configString(config::kJreArchiveSize));
    FileHandle file(CreateFileA(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return false;
    // Its input buffer is large: not on the worker's stack.
    auto* source = new ArchiveSource(file.get());
    tar::Result result;
    {
        // Inflating on one thread, writing on this one.
        ReadAhead stream(ArchiveSource::produce, ArchiveSource::position, source);
        RuntimeSink sink(stream, dialog, target, tarSize, fileSize(archivePath), written);
        TarStream tarStream{stream};
        result = tar::extract(tarStream, sink);
    }
    delete source;
    return result == tar::Result::Done;
}

void runtimeHome(const char* unpacked, char (&home)[kPathCapacity]) {
    copyText(home, sizeof home, unpacked);
    char probe[kPathCapacity];
    copyText(probe, sizeof probe, unpacked);
    if (appendText(probe, sizeof probe, "\\bin\\java.exe") && fileExists(probe)) return;
    copyText(probe, sizeof probe, unpacked);
    if (!appendText(probe, sizeof probe, "\\*")) return;
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(probe, &entry));
    if (!search.valid()) return;
    int directories = 0;
    char only[MAX_PATH] = "";
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || std::strcmp(entry.cFileName, ".") == 0 ||
            std::strcmp(entry.cFileName, "..") == 0)
            continue;
        ++directories;
        copyText(only, sizeof only, entry.cFileName);
    } while (FindNextFileA(search.get(), &entry));
    if (directories != 1) return;
    char candidate[kPathCapacity];
    copyText(candidate, sizeof candidate, unpacked);
    appendText(candidate, sizeof candidate, "\\");
    if (!appendText(candidate, sizeof candidate, only)) return;
    copyText(probe, sizeof probe, candidate);
    if (appendText(probe, sizeof probe, "\\bin\\java.exe") && fileExists(probe)) copyText(home, sizeof home, candidate);
}
