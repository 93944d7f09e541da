// Unpacks jre.tar.gz of the directory given into jre there, as a launcher
// does with a shipped or downloaded runtime, and ends: the selection of the
// VM that follows in a launcher is no part of unpacking (and the host
// runtime the benchmark unpacks is no Windows VM).
#include <windows.h>

#include "common/ConfigFormat.h"
#include "windows/config/Configuration.h"
#include "windows/runtime/RuntimeStep.h"

int main(int argc, char** argv) {
    if (argc != 2 || !SetCurrentDirectoryA(argv[1])) return 2;
    ConfigStore store;
    store.setNarrow(config::kExecutableType, NarrowText("2"));
    installConfiguration(std::move(store));
    char home[kPathCapacity];
    unpackRuntimeArchive(nullptr, false, home);
    return 0;
}
