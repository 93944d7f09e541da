// libFuzzer target: the mark of a downloaded file, which anyone who can
// write the file can write, and the lower-casing of paths in a double-byte
// code page. A finding is a read outside the input, a zone out of range,
// or a lower-casing that changes more than ASCII capitals outside
// double-byte characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/PathText.h"
#include "common/ZoneMark.h"

namespace {

bool isShiftJisLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    std::vector<char> mark(data, data + size);
    const int zone = zoneOfMark(mark.data(), mark.size());
    if (zone < -1 || zone > 999999) std::abort();

    std::vector<char> path(data, data + size);
    path.push_back('\0');
    std::vector<char> lowered = path;
    lowerAsciiLetters(lowered.data(), isShiftJisLeadByte);
    bool trail = false;
    for (size_t i = 0; path[i]; ++i) {
        const unsigned char before = static_cast<unsigned char>(path[i]);
        const unsigned char after = static_cast<unsigned char>(lowered[i]);
        const bool capital = !trail && before >= 'A' && before <= 'Z';
        if (after != (capital ? before - 'A' + 'a' : before)) std::abort();
        trail = !trail && isShiftJisLeadByte(before);
    }
    return 0;
}
