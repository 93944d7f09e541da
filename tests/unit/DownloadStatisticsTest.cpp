#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "common/DownloadStatistics.h"

namespace {

std::wstring line(const wchar_t* format, const DownloadFigures& f) {
    wchar_t out[1000];
    std::swprintf(out, 1000, format, f.receivedMegabytes, f.totalMegabytes, f.percent, f.kilobytesPerSecond);
    return out;
}

TEST(DownloadStatistics, ShippedFormatAndBar) {
    const auto* shipped = reinterpret_cast<const wchar_t*>(kDefaultStatisticsFormat);
    const DownloadFigures figures = downloadFigures(1048576, 41943040, 2048);
    EXPECT_EQ(line(shipped, figures), L"1.00 MB of 40.00 MB (2.5%) at 512.0 kb/s");
    EXPECT_EQ(figures.barPosition, 2);
    // Truncated, never rounded: 99.9 % stands at 99.
    EXPECT_EQ(downloadFigures(999, 1000, 10).barPosition, 99);
    EXPECT_EQ(downloadFigures(1000, 1000, 10).barPosition, 100);
    EXPECT_EQ(downloadFigures(4000000000u, 4294967295u, 10).barPosition, 93) << "no overflow near 4 GiB";
    // No whole millisecond yet: the rate is 0.
    EXPECT_EQ(downloadFigures(16384, 40000, 0).kilobytesPerSecond, 0.0);
}

TEST(DownloadStatistics, OnlyFloatingConversionsReachTheFormatter) {
    const struct {
        const char16_t* format;
        bool safe;
    } cases[] = {
        {kDefaultStatisticsFormat, true},
        {u"%.1f%% von %.1f MB", true},
        {u"%-8.3lf %+e %G % g", true},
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
    for (const auto& c : cases) {
        std::u16string text(c.format);
        EXPECT_EQ(isSafeStatisticsFormat(c.format), c.safe) << std::string(text.begin(), text.end());
    }
    EXPECT_FALSE(isSafeStatisticsFormat(nullptr));
}

}  // namespace
