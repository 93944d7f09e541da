// Validation of one VM candidate, cold (no cache entry: `java -version` is
// run) beside warm (cache hit), over a stand-in runtime.
//   bench-validation JAVA_EXE [RUNS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "windows/javavm/JvmValidation.h"
#include "windows/javavm/VersionCache.h"

namespace {

// Converts two performance-counter readings to milliseconds: 50,000 ticks at a frequency of
// 10,000,000 per second give 5.0 ms.
double milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A cold run first deletes the whole version-cache tree under HKEY_CURRENT_USER, so validation
// cannot find an entry.
double timeOne(const char* javaExe, bool cold) {
    if (cold) RegDeleteTreeA(HKEY_CURRENT_USER, kVersionCacheKey);
    char path[kPathCapacity];
    // Copied into a kPathCapacity buffer, so snprintf cuts off a longer JAVA_EXE.
    std::snprintf(path, sizeof path, "%s", javaExe);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const bool valid = validateJavaExe(path, "", "");
    QueryPerformanceCounter(&end);
    // A candidate that does not validate ends the benchmark with exit code 1 instead of a timing.
    if (!valid) {
        std::fprintf(stderr, "%s does not validate\n", javaExe);
        std::exit(1);
    }
    return milliseconds(start, end);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    // Index 1 holds the cold figures and index 0 the warm ones; best starts at 1e9 ms so the first
    // run replaces it.
    double best[2] = {1e9, 1e9}, total[2] = {0, 0};
    for (int i = 0; i < runs; ++i) {
        // Each round runs cold before warm, so the warm call comes right after a validation run on
        // an emptied cache.
        for (int cold = 1; cold >= 0; --cold) {
            const double ms = timeOne(argv[1], cold == 1);
            total[cold] += ms;
            if (ms < best[cold]) best[cold] = ms;
        }
    }
    std::printf("%-34s %10s %10s\n", "validateJavaExe, one candidate", "best ms", "mean ms");
    std::printf("%-34s %10.3f %10.3f\n", "cold (java -version run)", best[1], total[1] / runs);
    std::printf("%-34s %10.3f %10.3f\n", "warm (registry cache hit)", best[0], total[0] / runs);
    // Deletes the cache tree again so the benchmark leaves no entry behind.
    RegDeleteTreeA(HKEY_CURRENT_USER, kVersionCacheKey);
    return 0;
}
