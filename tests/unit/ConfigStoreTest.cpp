/*
 * Checks ConfigStore's two independent maps from message id to narrow and to wide text, and the
 * three parsers used on stored text. Setting an id again replaces the earlier text. Reading an
 * absent id gives an empty string and adds no entry, while a stored empty text still counts as
 * present.
 */
#include <gtest/gtest.h>

#include "common/ConfigStore.h"

namespace {

NarrowText narrow(const char* text) { return NarrowText(text); }
WideText wide(const char16_t* text) { return WideText(text); }

TEST(ConfigStore, LastEntryWinsInEachMap) {
    ConfigStore store;
    store.setNarrow(122, narrow("first.Main"));
    store.setNarrow(122, narrow("second.Main"));
    store.setWide(20013, wide(u"One"));
    store.setWide(20013, wide(u"Two"));
    EXPECT_STREQ(store.narrow(122), "second.Main");
    EXPECT_EQ(std::u16string(store.wide(20013)), u"Two");
}

TEST(ConfigStore, NarrowAndWideMapsAreIndependent) {
    ConfigStore store;
    store.setNarrow(500, narrow("narrow text"));
    store.setWide(500, wide(u"wide text"));
    store.setWide(600, wide(u"only wide"));
    EXPECT_STREQ(store.narrow(500), "narrow text");
    EXPECT_EQ(std::u16string(store.wide(500)), u"wide text");
    EXPECT_STREQ(store.narrow(600), "");
    EXPECT_FALSE(store.hasNarrow(600));
}

// Reads of missing ids must not create entries; both entry lists stay empty afterwards.
TEST(ConfigStore, AbsentIdsAreEmptyAndNeverInserted) {
    ConfigStore store;
    EXPECT_STREQ(store.narrow(1000), "");
    EXPECT_EQ(std::u16string(store.wide(20013)), u"");
    EXPECT_TRUE(store.narrowEntries().empty());
    EXPECT_TRUE(store.wideEntries().empty());
}

TEST(ConfigStore, EmptyEntryIsPresent) {
    ConfigStore store;
    store.setNarrow(107, NarrowText("", 0));
    EXPECT_TRUE(store.hasNarrow(107));
    EXPECT_STREQ(store.narrow(107), "");
    // An empty but present entry parses like any empty text, to 0.
    EXPECT_EQ(parseDecimalInt(store.narrow(107)), 0);
}

// Leading whitespace and one sign are taken, and digits are read up to the first non-digit. Hex is
// not read, so "0x10" gives 0. Values out of range saturate at the int32_t limits, and null gives
// 0.
TEST(ParseDecimalInt, FollowsAtoiRules) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"25abc", 25}, {" -3", -3}, {"\t\n+7", 7}, {"abc", 0}, {"", 0}, {"-", 0},
        {"1 2", 1},    {"0x10", 0}, {"5", 5},      {"1", 1},   {"--1", 0},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimalInt(c.text), c.value) << "text: [" << c.text << "]";
    EXPECT_EQ(parseDecimalInt(nullptr), 0);
}

// Unsigned 64-bit reading: a minus sign gives 0, overflow saturates at UINT64_MAX, and a trailing
// suffix is ignored, so "12kb" gives 12.
TEST(ParseByteCount, TakesSizesBeyondTwoGigabytes) {
    const struct {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"161480704", 161480704},         {" 6442450944", 6442450944ull}, {"-5", 0}, {"abc", 0}, {"", 0},
        {"18446744073709551615", UINT64_MAX}, {"99999999999999999999", UINT64_MAX}, {"12kb", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(parseByteCount(c.text), c.value) << "text: [" << c.text << "]";
    EXPECT_EQ(parseByteCount(nullptr), 0u);
}

// Red is the low byte: "1,2,3" gives 0x00030201. Components that are missing count as 0, so "12"
// gives 0x0000000C.
TEST(ParseColor, GivesColorrefLayout) {
    const struct {
        const char* text;
        uint32_t color;
    } cases[] = {
        {"255,0,0", 0x000000FFu},   {"0,0,255", 0x00FF0000u}, {"0,255,0", 0x0000FF00u},
        {"1,2,3", 0x00030201u},     {" 10, 20 ,30", 0x001E140Au},
        {"300,-5,256", 0x00FF00FFu},  // components are clamped to 0..255
        {"12", 0x0000000Cu},        {"", 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(parseColor(c.text), c.color) << "text: [" << c.text << "]";
}

}  // namespace
