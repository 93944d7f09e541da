// Unpacks jre.tar.gz of the directory given into jre there, as a launcher
// does with a shipped or downloaded runtime, and ends (the host runtime it
// holds is no Windows VM, so the selection after it fails quietly).
#include <windows.h>

#include "common/ConfigFormat.h"
#include "windows/config/Configuration.h"
#include "windows/runtime/RuntimeStep.h"

int main(int argc, char** argv) {
    if (argc != 2 || !SetCurrentDirectoryA(argv[1])) return 2;
    ConfigStore store;
    store.setNarrow(config::kExecutableType, NarrowText("2"));
    installConfiguration(std::move(store));
    unpackRuntime(nullptr, false);
    return 0;
}
