/*
 * Checks the download progress helpers. progressPercent must stay within 0..100, and
 * downloadFigures turns bytes and elapsed milliseconds into megabytes, percent, rate and bar
 * position. formatStatistics prints four doubles through a UTF-16 format, and
 * isSafeStatisticsFormat admits only formats built from fixed-point conversions. nextReadSize
 * adapts the read size to the measured speed.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "common/DownloadStatistics.h"

namespace {

std::u16string line(const char16_t* format, const DownloadFigures& f) {
    // The order matches the four conversions of the shipped format: received, total, percent,
    // rate.
    const double values[4] = {f.receivedMegabytes, f.totalMegabytes, f.percent, f.kilobytesPerSecond};
    char16_t out[1000];
    formatStatistics(format, values, out, 1000);
    return out;
}

// A zero total counts as unknown and gives 0, received beyond the total gives 100, and 64-bit
// sizes must not overflow.
TEST(ProgressPercent, StaysOnTheBarWhateverTheSizes) {
    constexpr uint64_t GiB = 1ull << 30;
    struct Case {
        uint64_t done, total;
        int32_t percent;
    } cases[] = {
        {0, 0, 0},                     // unknown total
        {5, 0, 0},
        {0, 100, 0},
        {99, 100, 99},
        {100, 100, 100},
        {3 * GiB, 6 * GiB, 50},        // a tar stream over 2 GiB
        {5 * GiB, 4 * GiB + 1, 100},   // a given size far below the real one
        {UINT64_MAX, 1, 100},
        {UINT64_MAX - 1, UINT64_MAX, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(DownloadStatistics, ShippedFormatAndBar) {
    // 1048576 of 41943040 bytes is 1.00 of 40.00 MB, or 2.5%. 1024 KB in 2048 ms is 512 KB per
    // second, and the bar truncates 2.5 to 2.
    const DownloadFigures figures = downloadFigures(1048576, 41943040, 2048);
    EXPECT_EQ(line(kDefaultStatisticsFormat, figures), u"1.00 MB of 40.00 MB (2.5%) at 512.0 kb/s");
    EXPECT_EQ(figures.barPosition, 2);
    // Truncated, never rounded: 99.9 % stands at 99.
    EXPECT_EQ(downloadFigures(999, 1000, 10).barPosition, 99);
    EXPECT_EQ(downloadFigures(1000, 1000, 10).barPosition, 100);
    // 4000000000 / 4294967295 is about 93.1%, so the bar stands at 93.
    EXPECT_EQ(downloadFigures(4000000000u, 4294967295u, 10).barPosition, 93) << "no overflow near 4 GiB";
    // No whole millisecond yet: the rate is 0.
    EXPECT_EQ(downloadFigures(16384, 40000, 0).kilobytesPerSecond, 0.0);
}

TEST(DownloadStatistics, FixedPointConversions) {
    const double values[4] = {3.14159, -2.5, 0.995, 12345.678};
    char16_t out[64];
    // "%08.3f" of 12345.678 is already 9 characters wide, so no zeros are added. "%-7.0f" rounds
    // 0.995 to "1" and pads on the right.
    formatStatistics(u"[%.2f|%6.1f|%-7.0f|%08.3f] %%", values, out, 64);
    EXPECT_EQ(std::u16string(out), u"[3.14|  -2.5|1      |12345.678] %");
    formatStatistics(u"%+f % .1f", values, out, 64);
    EXPECT_EQ(std::u16string(out), u"+3.141590 -2.5");
    // A capacity of 8 leaves room for 7 characters and the terminator.
    formatStatistics(u"%f%f%f%f", values, out, 8);
    EXPECT_EQ(std::u16string(out), u"3.14159") << "cut to the capacity";
}

TEST(DownloadStatistics, OnlyFloatingConversionsReachTheFormatter) {
    const struct {
        const char16_t* format;
        bool safe;
    } cases[] = {
        {kDefaultStatisticsFormat, true},
        {u"%.1f%% von %.1f MB", true},
        {u"%-8.3lf %+f %F % f", true},
        {u"%e", false},
        {u"%g", false},
        {u"%.10f", false},
        {u"%1234f", false},
        {u"plain text", true},
        {u"100%%", true},
        {u"%f %f %f %f %f", false},
        {u"%s", false},
        {u"%ls MB", false},
        {u"%n", false},
        {u"%d MB", false},
        {u"%*.2f", false},
        {u"%.*f", false},
        {u"%", false},
        {u"%.2", false},
        {u"%1$f", false},
    };
    // Accepted: f and F with an optional l, the flags - + space and 0, and at most four
    // conversions. Rejected: "%.10f", "%1234f", * widths, positional arguments, other conversions
    // and a conversion left unfinished.
    for (const auto& c : cases) {
        std::u16string text(c.format);
        EXPECT_EQ(isSafeStatisticsFormat(c.format), c.safe) << std::string(text.begin(), text.end());
    }
    EXPECT_FALSE(isSafeStatisticsFormat(nullptr));
}

}  // namespace

TEST(DownloadStatistics, ReadsFollowTheLinksSpeed) {
    constexpr uint32_t kLargest = 512 * 1024;
    struct Case {
        uint32_t size, got, elapsed, next;
    };
    const Case cases[] = {
        {16384, 16384, 0, 32768},          // loopback: doubles
        {393216, 393216, 10, 524288},      // up to the largest
        {524288, 524288, 1, 524288},
        {16384, 16384, 1000, 1638},        // 16 KB/s: a tenth of a second's worth
        {4096, 4096, 250, 1638},
        {1024, 1024, 5000, kSmallestRead},  // a crawl: never below the smallest
        {65536, 65536, 80, 81920},         // 800 KB/s
        {524288, 524288, 4000000000u, kSmallestRead},
    };
    // Where elapsed is not 0 the cases fit got × 100 / elapsed, capped at the largest size and
    // never below kSmallestRead. For example, 16384 bytes in 1000 ms gives 1638, and 65536 in 80
    // ms gives 81920. An elapsed time of 0 doubles the size, again up to the largest.
    for (const Case& c : cases)
        EXPECT_EQ(nextReadSize(c.size, c.got, c.elapsed, kLargest), c.next) << c.size << " in " << c.elapsed << " ms";
}
