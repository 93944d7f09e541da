// Java version texts: what a VM prints, and the bounds the configuration
// sets.
//
// Versions compare by number, part by part: the parts are the runs between
// the separators '.', '_', '-' and '+', each worth the number its leading
// digits give (a part without digits is worth 0, a missing part too). The
// legacy form 1.N counts as N, so "8", "1.8" and "1.8.0_392" agree on
// their first part and 9.0.4 is newer than 1.8.0_392.
#pragma once

#include <cstddef>

// The version in the output of `java -version`: the text between the two
// double quotes of the first line that begins with `java version "` or
// `openjdk version "` (lines before it, such as notices about options
// picked up from the environment, are passed over). Only the first
// `length` bytes are looked at; a line counts once its line end has
// arrived. False when no such line is complete yet.
bool parseVersionOutput(const char* output, size_t length, char* version, size_t capacity);

// A version printed by a VM: "beta" anywhere rejects it; each bound is
// compared over its own parts only, so a maximum of 17 admits 17.0.9 and a
// maximum of 1.4.2 admits 1.4.2_10; empty bounds do not restrict.
bool versionInRange(const char* version, const char* minimum, const char* maximum);

// A version name from the registry (a family such as "1.4" or "17"):
// compared with each bound over the parts both have; no "beta" test. A
// family of 1.4 thus passes a minimum of 1.4.1: it may hold such versions.
bool familyInRange(const char* name, const char* minimum, const char* maximum);

// The ordering of two versions over all their parts: negative, 0 or
// positive (as strcmp). 1.8 and 1.8.0 are equal.
int compareVersions(const char* a, const char* b);

// The feature release of a version a VM printed: 8 for "1.8.0_392", 17
// for "17.0.9", 9 for "9"; 0 when it names none.
int javaFeatureVersion(const char* version);

// A bound the configuration may give: numbers joined by single separators
// ("11", "1.8", "17.0.2", "1.8.0_45").
bool isVersionBound(const char* text);

// keyPrefix followed by path with every backslash turned into a slash, so
// that the path is one registry key level. False when it does not fit.
bool cacheKeyName(char* out, size_t capacity, const char* keyPrefix, const char* path);
