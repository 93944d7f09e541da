// Unpacks jre.tar.gz of the directory given into jre there, as a launcher
// does with a shipped or downloaded runtime, and ends. What a launcher does
// next is no part of unpacking, and tar does neither: it deletes the
// archive (on a disk mounted with synchronous discard that alone takes a
// tenth of a second for this one) and selects the VM (the host runtime
// the benchmark unpacks is no Windows VM).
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
