/*
 * The POSIX side of the host layer. ReplacingFile writes into a hidden mkstemp file beside the
 * target and renames it over the target on commit, so readers see either the old file or the whole
 * new one. TemporaryFile reserves a named file in the temporary folder. The remaining functions
 * read /proc for the running executable, upper-case through a C.UTF-8 locale and resolve links
 * with std::filesystem. Calls on ReplacingFile go open, then write and writeAt, then commit;
 * destroying it without a commit removes the temporary file.
 */
#include "HostPlatform.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

std::string ReplacingFile::open() {
    const fs::path target = pathOf(path_);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A dot name beside the target keeps the temporary file hidden and on the same filesystem,
    // which rename needs in order to replace the target atomically. mkstemp fills in the X's in
    // place.
    std::string temp = textOf(dir / ("." + textOf(target.filename()) + ".XXXXXX"));
    const int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot create a file in " + textOf(dir) + " (" + std::strerror(errno) + ")";
    handle_ = fd;
    temporary_ = temp;
    return "";
}

std::string ReplacingFile::write(const char* bytes, size_t size) {
    size_t done = 0;
    // write may write fewer bytes than asked or be interrupted by a signal, so the loop repeats
    // until every byte is written.
    while (done < size) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return "cannot write " + path_ + " (" + std::strerror(errno) + ")";
        }
        done += static_cast<size_t>(n);
    }
    return "";
}

std::string ReplacingFile::writeAt(uint64_t offset, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        // pwrite leaves the file offset where it was, so later write calls continue at the end.
        const ssize_t n = pwrite(static_cast<int>(handle_), bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return "cannot write " + path_ + " (" + std::strerror(errno) + ")";
        }
        done += static_cast<size_t>(n);
    }
    return "";
}

std::string ReplacingFile::commit() {
    const int fd = static_cast<int>(handle_);
    // The file is made executable and flushed to disk before the rename, so the replaced file
    // never appears without its content.
    if (fchmod(fd, 0755) != 0 || fsync(fd) != 0) return "cannot finish " + path_ + " (" + std::strerror(errno) + ")";
    // Cleared before close so that discard never closes the descriptor a second time. temporary_
    // stays set until the rename succeeds, so after a failure discard still unlinks the file.
    handle_ = -1;
    if (close(fd) != 0) return "cannot finish " + path_ + " (" + std::strerror(errno) + ")";
    if (rename(temporary_.c_str(), path_.c_str()) != 0)
        return "cannot replace " + path_ + " (" + std::strerror(errno) + ")";
    temporary_.clear();
    return "";
}

TemporaryFile::TemporaryFile(const std::string& suffix) {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    std::string name = textOf((ec ? fs::path("/tmp") : folder) / ("quarn-pack-XXXXXX" + suffix));
    // The suffix length tells mkstemps to keep the suffix after the six X's. On failure path_
    // stays empty.
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd >= 0) {
        close(fd);
        path_ = name;
    }
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

std::string generatorDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : textOf(self.parent_path());
}

char32_t upperCase(char32_t c) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
    // Without that locale, only ASCII letters are upper-cased.
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool isLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

fs::path resolvedPath(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? fs::path() : resolved;
}
