/*
 * Turns download byte counts and elapsed time into the figures and bar position the progress
 * dialog shows. It checks a configured printf-style statistics format against a narrow grammar and
 * formats the four values with its own fixed-point writer. formatStatistics parses that same
 * grammar without checking it again, so a format must pass isSafeStatisticsFormat first.
 */
#include "DownloadStatistics.h"

const char16_t kDefaultStatisticsFormat[] = u"%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s";

int32_t progressPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    if (done >= total) return 100;
    // done < total, so done * 100 fits while total does; beyond that the
    // hundredth of the total is exact enough.
    const uint64_t percent = total <= UINT64_MAX / 100 ? done * 100 / total : done / (total / 100);
    // total / 100 rounds down, so the quotient can reach 100 while done is still short of total;
    // capping at 99 keeps the bar from looking full early.
    return static_cast<int32_t>(percent < 100 ? percent : 99);
}

DownloadFigures downloadFigures(uint32_t received, uint32_t length, uint32_t elapsedMilliseconds) {
    DownloadFigures figures;
    figures.receivedMegabytes = received / 1048576.0;
    figures.totalMegabytes = length / 1048576.0;
    // Example: 524288 of 1048576 bytes gives 0.5 MB of 1 MB, 50.0 percent and bar 50; 1000000
    // bytes in 2000 ms gives 500 kb/s.
    figures.percent = length ? received * 100.0 / length : 0.0;
    figures.kilobytesPerSecond = elapsedMilliseconds ? static_cast<double>(received) / elapsedMilliseconds : 0.0;
    figures.barPosition = progressPercent(received, length);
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
        // A lone '%' at the end reaches the terminator here and is refused below, since '\0' is
        // not in "fF".
        if (*at == u'%') continue;
        while (isOneOf(*at, "-+ 0")) ++at;
        for (int digits = 0; isDigit(*at); ++at)
            if (++digits > 3) return false;
        if (*at == u'.') {
            ++at;
            if (isDigit(*at)) ++at;
            if (isDigit(*at)) return false;  // a precision over 9
        }
        if (*at == u'l') ++at;
        if (!isOneOf(*at, "fF")) return false;
        if (++conversions > 4) return false;
    }
    return true;
}

namespace {

class Output {
public:
    Output(char16_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    void put(char16_t c) {
        // Keeps one unit free so that finish() has room for the terminator; characters past
        // capacity - 1 are dropped.
        if (length_ + 1 < capacity_) out_[length_++] = c;
    }
    void finish() {
        if (capacity_) out_[length_] = u'\0';
    }

private:
    char16_t* out_;
    size_t capacity_;
    size_t length_ = 0;
};

// One %f conversion: flags, width and precision as parsed.
void putFixed(Output& output, double value, bool left, bool plus, bool space, bool zero, int width, int precision) {
    char digits[64];
    int count = 0;
    const bool negative = value < 0;
    if (negative) value = -value;
    if (!(value < 1e15)) value = 1e15;  // no statistic comes near; keeps the integer exact
    uint64_t scale = 1;
    for (int i = 0; i < precision; ++i) scale *= 10;
    // Rounds half up at the chosen precision: 3.14159 with precision 2 scales to 314, giving whole
    // 3 and fraction 14, hence "3.14".
    uint64_t scaled = static_cast<uint64_t>(value * static_cast<double>(scale) + 0.5);
    uint64_t whole = scaled / scale;
    uint64_t fraction = scaled % scale;
    for (int i = 0; i < precision; ++i) {
        digits[count++] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    if (precision > 0) digits[count++] = '.';
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    const char sign = negative ? '-' : plus ? '+' : space ? ' ' : '\0';
    const int length = count + (sign ? 1 : 0);
    const int pad = width > length ? width - length : 0;
    if (!left && !zero)
        for (int i = 0; i < pad; ++i) output.put(u' ');
    // The sign goes after space padding and before zero padding: -3.5 gives "-0003.50" with
    // "%08.2f" and "   -3.50" with "%8.2f".
    if (sign) output.put(static_cast<char16_t>(sign));
    if (!left && zero)
        for (int i = 0; i < pad; ++i) output.put(u'0');
    while (count > 0) output.put(static_cast<char16_t>(digits[--count]));
    if (left)
        for (int i = 0; i < pad; ++i) output.put(u' ');
}

}  // namespace

void formatStatistics(const char16_t* format, const double (&values)[4], char16_t* out, size_t capacity) {
    Output output(out, capacity);
    int next = 0;
    for (const char16_t* at = format; *at; ++at) {
        if (*at != u'%') {
            output.put(*at);
            continue;
        }
        ++at;
        if (*at == u'%') {
            output.put(u'%');
            continue;
        }
        bool left = false, plus = false, space = false, zero = false;
        for (;; ++at) {
            if (*at == u'-') left = true;
            else if (*at == u'+') plus = true;
            else if (*at == u' ') space = true;
            else if (*at == u'0') zero = true;
            else break;
        }
        int width = 0;
        while (isDigit(*at)) width = width * 10 + (*at++ - u'0');
        int precision = 6;
        if (*at == u'.') {
            ++at;
            // Only one precision digit is read, because the checker allows at most 9; a bare "."
            // means precision 0, as in printf.
            precision = isDigit(*at) ? *at++ - u'0' : 0;
        }
        if (*at == u'l') ++at;
        // Any conversion past the fourth prints 0.0; the loop's ++at then steps past the
        // conversion letter that isSafeStatisticsFormat requires.
        putFixed(output, next < 4 ? values[next] : 0.0, left, plus, space, zero, width, precision);
        ++next;
    }
    output.finish();
}

uint32_t nextReadSize(uint32_t size, uint32_t got, uint32_t elapsedMilliseconds, uint32_t largest) {
    constexpr uint32_t kQuickRead = 50;    // ms: the link keeps up, read more
    constexpr uint64_t kTargetRead = 100;  // ms a read should take at most
    uint64_t next = elapsedMilliseconds < kQuickRead ? uint64_t{size} * 2
                                                     : uint64_t{got} * kTargetRead / elapsedMilliseconds;
    if (next < kSmallestRead) next = kSmallestRead;
    // The upper clamp comes last, so a largest below kSmallestRead wins.
    if (next > largest) next = largest;
    return static_cast<uint32_t>(next);
}
