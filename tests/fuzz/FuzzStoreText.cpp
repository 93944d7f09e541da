// libFuzzer target: the runtime store's list of files, as read back from
// an entry anyone may have edited. A finding is a read outside the text, a
// line that is taken with an empty path, or a reading that never ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/StoreText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back('\0');
    char* cursor = &text[0];
    const char* end = text.data() + text.size() - 1;
    uint64_t fileSize = 0;
    const char* path = nullptr;
    for (size_t lines = 0;; ++lines) {
        if (lines > size + 1) std::abort();
        const ListedFile line = nextListedFile(cursor, fileSize, path);
        if (cursor < text.data() || cursor > end) std::abort();
        if (line == ListedFile::End) break;
        if (line == ListedFile::File && (path < text.data() || path >= end || path[0] == '\0')) std::abort();
    }
    char name[kEntryNameLength + 1];
    if (storeEntryName(text.c_str(), name) != isDigestText(text.c_str())) std::abort();
    return 0;
}
