// The figures of a runtime download as the progress dialog shows them, and
// the check that keeps a configured statistics format safe to format.
#pragma once

#include <cstddef>
#include <cstdint>

// The part `done` of `total` as a percentage truncated toward zero, kept
// within 0..100 (a total that was given too small never pushes the bar past
// its end); 0 while the total is unknown.
int32_t progressPercent(uint64_t done, uint64_t total);

struct DownloadFigures {
    double receivedMegabytes;  // of 2^20 bytes
    double totalMegabytes;
    double percent;
    double kilobytesPerSecond;  // bytes per millisecond; 0 before a whole millisecond passed
    int32_t barPosition;        // the percentage truncated toward zero
};

// `length` is the announced length (not 0).
DownloadFigures downloadFigures(uint32_t received, uint32_t length, uint32_t elapsedMilliseconds);

// True when `format` takes the four floating-point values the statistics
// line passes, or fewer, and nothing else: each conversion is '%', optional
// flags from "-+ 0", an optional width and an optional precision of at most
// 9, an optional 'l', then 'f' or 'F'; "%%" stands for itself. Any other
// conversion (%s, %n, %d, %e, '*' widths, ...) is refused.
bool isSafeStatisticsFormat(const char16_t* format);

// Formats the four values with a format that isSafeStatisticsFormat
// accepts; the text is cut to `capacity` - 1 units. Fixed-point conversion
// of its own, so no C runtime formatter is needed.
void formatStatistics(const char16_t* format, const double (&values)[4], char16_t* out, size_t capacity);

// The shipped statistics format.
extern const char16_t kDefaultStatisticsFormat[];

// The size of the next read of a download, from the last one: a read waits
// until its whole size has arrived, so on a slow link it is made as small
// as about a tenth of a second brings, and the statistics line keeps
// moving; on a fast one it doubles, up to `largest`, as each read costs
// about the same whatever its size.
constexpr uint32_t kSmallestRead = 1024;
uint32_t nextReadSize(uint32_t size, uint32_t got, uint32_t elapsedMilliseconds, uint32_t largest);
