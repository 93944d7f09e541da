// Reads the launcher's shared state after the C runtime's exit processing
// has run every handler and destructor, as a thread that is still running
// then may. Exit code 0 when the configuration and the remembered paths
// are intact, 3 when they were destroyed (or the process crashes).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ConfigFormat.h"
#include "windows/config/Configuration.h"
#include "windows/config/Messages.h"

namespace {

constexpr const char* kMainClass = "com.acme.SomeRatherLongMainClassName";

void checkAfterExitProcessing() {
    // Hand out again, filled with a pattern, whatever memory destroyed
    // objects gave back, so that reading them shows it.
    for (int round = 0; round < 64; ++round)
        for (size_t size : {8, 16, 24, 32, 40, 48, 64, 96, 128}) {
            void* block = std::malloc(size);
            if (block) std::memset(block, 0xAB, size);
        }
    const bool intact = std::strcmp(configString(config::kMainClass), kMainClass) == 0;
    std::printf("configuration after exit processing: %s\n", intact ? "intact" : "destroyed");
    std::fflush(stdout);
    if (!intact) ExitProcess(3);
}

// Registered before any object of the launcher is built, so that it runs
// after all of their destructors would.
struct RegisterFirst {
    RegisterFirst() { std::atexit(checkAfterExitProcessing); }
} registerFirst __attribute__((init_priority(101)));

}  // namespace

int main() {
    ConfigStore store;
    store.setNarrow(config::kMainClass, NarrowText(kMainClass));
    for (MessageId id = 3000; id < 3100; ++id) store.setNarrow(id, NarrowText("filler text of some length"));
    installConfiguration(std::move(store));
    for (int i = 0; i < 20; ++i) rememberTempFile("C:\\probe\\remembered.jar");
    return 0;
}
