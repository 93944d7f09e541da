// libFuzzer target: version comparison over arbitrary texts. The input is
// split at NUL bytes into a version, a minimum and a maximum; a finding is
// an ordering that contradicts itself or a bound that refuses itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/VersionText.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string parts[3];
    size_t which = 0;
    for (size_t i = 0; i < size && which < 3; ++i) {
        if (data[i] == 0)
            ++which;
        else
            parts[which] += static_cast<char>(data[i]);
    }
    const char* version = parts[0].c_str();
    const char* minimum = parts[1].c_str();
    const char* maximum = parts[2].c_str();

    if (sign(compareVersions(version, minimum)) != -sign(compareVersions(minimum, version))) std::abort();
    if (compareVersions(version, version) != 0) std::abort();
    // A bound admits the version it names, from either side.
    if (isVersionBound(version) && !versionInRange(version, version, version)) std::abort();
    // The bounds only ever narrow: a version in range is in range of an
    // empty bound too, and a family always passes empty bounds.
    if (versionInRange(version, minimum, maximum) &&
        (!versionInRange(version, minimum, "") || !versionInRange(version, "", maximum)))
        std::abort();
    if (!familyInRange(version, "", "")) std::abort();
    // A version taken by the exact test belongs to a family the loose test
    // lets through.
    if (versionInRange(version, minimum, maximum) && !familyInRange(version, minimum, maximum)) std::abort();
    return 0;
}
