// libFuzzer target: the configuration-block decoder over arbitrary bytes.
#include "common/ConfigFormat.h"
#include "common/ConfigStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    config::MemoryBlockSource source(reinterpret_cast<const char*>(data), size);
    ConfigStore store;
    config::decodeBlock(source, store);
    return 0;
}
