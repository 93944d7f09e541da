#include "DownloadStatistics.h"

const char16_t kDefaultStatisticsFormat[] = u"%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s";

DownloadFigures downloadFigures(uint32_t received, uint32_t length, uint32_t elapsedMilliseconds) {
    DownloadFigures figures;
    figures.receivedMegabytes = received / 1048576.0;
    figures.totalMegabytes = length / 1048576.0;
    figures.percent = length ? received * 100.0 / length : 0.0;
    figures.kilobytesPerSecond = elapsedMilliseconds ? static_cast<double>(received) / elapsedMilliseconds : 0.0;
    figures.barPosition = length ? static_cast<int32_t>(static_cast<uint64_t>(received) * 100 / length) : 0;
    return figures;
}

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isOneOf(char16_t c, const char* set) {
    for (; *set; ++set)
        if (c == static_cast<char16_t>(*set)) return true;
    return false;
}

}  // namespace

bool isSafeStatisticsFormat(const char16_t* format) {
    if (!format) return false;
    int conversions = 0;
    for (const char16_t* at = format; *at; ++at) {
        if (*at != u'%') continue;
        ++at;
        if (*at == u'%') continue;
        while (isOneOf(*at, "-+ #0")) ++at;
        while (isDigit(*at)) ++at;
        if (*at == u'.') {
            ++at;
            while (isDigit(*at)) ++at;
        }
        if (*at == u'l') ++at;
        if (!isOneOf(*at, "fFeEgG")) return false;
        if (++conversions > 4) return false;
    }
    return true;
}
