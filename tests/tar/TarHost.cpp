// Unpacks a tar or tar.gz archive with the launcher's tar reader on the
// host: tar-host ARCHIVE TARGET. Prints the reader's result; exit code 0.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/TarMemorySource.h"

namespace {

// Writes below `root` (a host path).
struct DirectorySink {
    // Unlike the shared sink in TarFiles.h, this one has no empty-root case: root is always the
    // TARGET argument, and writeFile relies on a file opened by beginFile.
    std::string root;
    FILE* file = nullptr;

    std::string hostPath(const char* path) const {
        std::string out = root + "/" + path;
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    }
    bool makeParents(const std::string& path) {
        for (size_t at = root.size() + 1; (at = path.find('/', at)) != std::string::npos; ++at)
            mkdir(path.substr(0, at).c_str(), 0755);
        return true;
    }
    bool makeDirectory(const char* path) {
        const std::string full = hostPath(path);
        makeParents(full);
        struct stat info;
        return mkdir(full.c_str(), 0755) == 0 || (stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }
    bool beginFile(const char* path) {
        const std::string full = hostPath(path);
        makeParents(full);
        file = std::fopen(full.c_str(), "wb");
        return file != nullptr;
    }
    bool writeFile(const void* bytes, uint32_t count) {
        return std::fwrite(bytes, 1, count, file) == count;
    }
    bool endFile() {
        // With no file open this succeeds, so calling it after a failed beginFile does no harm.
        if (!file) return true;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        return closed;
    }
    void fileStarts() {}
    void dataRead() {}
};

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage or an archive that cannot be opened; otherwise 0 is returned
    // whatever the reader's result.
    if (argc != 3) return 2;
    // zlib's gzread passes data that is not gzip-compressed through unchanged, so a plain tar is
    // read the same way as a tar.gz.
    gzFile in = gzopen(argv[1], "rb");
    if (!in) return 2;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    int got;
    while ((got = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    gzclose(in);
    MemorySource source{data.data(), data.size()};
    DirectorySink sink{argv[2]};
    // Indexed by the integer value of tar::extract's result, so the printed name is right only
    // while this order matches those values.
    static const char* names[] = {"done", "read-failed", "write-failed", "bad-size", "unsafe-name"};
    std::printf("%s\n", names[static_cast<int>(tar::extract(source, sink))]);
    return 0;
}
