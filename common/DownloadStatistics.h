// The figures of a runtime download as the progress dialog shows them, and
// the check that keeps a configured statistics format safe to format.
#pragma once

#include <cstdint>

struct DownloadFigures {
    double receivedMegabytes;  // of 2^20 bytes
    double totalMegabytes;
    double percent;
    double kilobytesPerSecond;  // bytes per millisecond; 0 before a whole millisecond passed
    int32_t barPosition;        // the percentage truncated toward zero
};

// `length` is the announced length (not 0).
DownloadFigures downloadFigures(uint32_t received, uint32_t length, uint32_t elapsedMilliseconds);

// True when `format` takes exactly the four floating-point values the
// statistics line passes, or fewer, and nothing else: each conversion is
// '%', optional flags from "-+ #0", optional width and precision digits, an
// optional 'l', then one of "fFeEgG"; "%%" stands for itself. A format with
// any other conversion (%s, %n, %d, '*' widths, ...) is refused.
bool isSafeStatisticsFormat(const char16_t* format);

// The shipped statistics format.
extern const char16_t kDefaultStatisticsFormat[];
