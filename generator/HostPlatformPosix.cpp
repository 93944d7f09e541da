#include "HostPlatform.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

std::string replaceFile(const std::string& path, const std::string& bytes) {
    const fs::path target = pathOf(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = textOf(dir / ("." + textOf(target.filename()) + ".XXXXXX"));
    int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot create a file in " + textOf(dir) + " (" + std::strerror(errno) + ")";
    auto fail = [&](const std::string& why) {
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return why;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write " + path + " (" + std::strerror(errno) + ")");
        }
        done += static_cast<size_t>(n);
    }
    if (fchmod(fd, 0755) != 0 || fsync(fd) != 0)
        return fail("cannot finish " + path + " (" + std::strerror(errno) + ")");
    if (close(fd) != 0) {
        fd = -1;
        return fail("cannot finish " + path + " (" + std::strerror(errno) + ")");
    }
    fd = -1;
    if (rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot replace " + path + " (" + std::strerror(errno) + ")");
    return "";
}

std::string generatorDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : textOf(self.parent_path());
}

char32_t upperCase(char32_t c) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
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
