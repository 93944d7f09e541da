// Unpacks a tar or tar.gz archive with the launcher's tar reader on the
// host: tar-host ARCHIVE TARGET. Prints the reader's result; exit code 0.
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "TarFiles.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    gzFile in = gzopen(argv[1], "rb");
    if (!in) return 2;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    int got;
    while ((got = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    gzclose(in);
    MemorySource source{data.data(), data.size()};
    DirectorySink sink{argv[2]};
    static const char* names[] = {"done", "read-failed", "write-failed", "bad-size", "unsafe-name"};
    std::printf("%s\n", names[static_cast<int>(tar::extract(source, sink))]);
    return 0;
}
