// libFuzzer target: the launcher's tar reader over arbitrary bytes, with a
// sink that checks every path it is given and writes nothing.
#include <cstdlib>
#include <cstring>

#include "common/TarReader.h"
#include "common/TarMemorySource.h"

namespace {

struct CheckingSink {
    // Relative, and no component that Windows would read as ".." once it
    // drops trailing dots and blanks: abort shows a finding.
    static void check(const char* path) {
        if (!path[0] || path[0] == '\\' || std::strchr(path, ':')) std::abort();
        for (const char* component = path;;) {
            const char* end = std::strchr(component, '\\');
            size_t length = end ? static_cast<size_t>(end - component) : std::strlen(component);
            while (length > 0 && (component[length - 1] == '.' || component[length - 1] == ' ')) --length;
            if (length == 0) std::abort();
            if (!end) return;
            component = end + 1;
        }
    }
    bool makeDirectory(const char* path) {
        check(path);
        return true;
    }
    bool beginFile(const char* path) {
        check(path);
        return true;
    }
    bool writeFile(const void*, uint32_t) { return true; }
    bool endFile() { return true; }
    void fileStarts() {}
    void dataRead() {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source{data, size};
    CheckingSink sink;
    tar::extract(source, sink);
    return 0;
}
