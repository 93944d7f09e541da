// Java version texts: what a VM prints, and the byte-wise bounds the
// configuration sets. Versions are never compared numerically.
#pragma once

#include <cstddef>

// The version in the output of `java -version`: the text between the two
// double quotes of the first line that begins with `java version "` or
// `openjdk version "` (lines before it, such as notices about options
// picked up from the environment, are passed over). Only the first
// `length` bytes are looked at; a line counts once its line end has
// arrived. False when no such line is complete yet.
bool parseVersionOutput(const char* output, size_t length, char* version, size_t capacity);

// A version printed by a VM: "beta" anywhere rejects it; the bounds act as
// prefixes (compared over their own length); empty bounds do not restrict.
bool versionInRange(const char* version, const char* minimum, const char* maximum);

// A version name from the registry (a family such as "1.4"): compared with
// each bound over the shorter of the two lengths; no "beta" test.
bool familyInRange(const char* name, const char* minimum, const char* maximum);

// Byte-wise ordering of two version texts (as strcmp).
int compareVersions(const char* a, const char* b);

// keyPrefix followed by path with every backslash turned into a slash, so
// that the path is one registry key level. False when it does not fit.
bool cacheKeyName(char* out, size_t capacity, const char* keyPrefix, const char* path);
