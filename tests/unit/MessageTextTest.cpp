/*
 * Tests for the text helpers. fillPlaceholder substitutes the first match of a narrow placeholder
 * into a fixed-capacity buffer. copyText and appendText copy with truncation and report whether
 * everything fit. fillWidePlaceholders substitutes a whole table of UTF-16 placeholders into a
 * WideText.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/MessageText.h"

namespace {

// The buffer is prefilled with '#', and returning through c_str() keeps only the text before the
// terminator the function wrote, so the result's length shows exactly where it cut.
std::string fill(const char* text, const char* placeholder, const char* value, size_t capacity = 8192) {
    std::string out(capacity, '#');
    fillPlaceholder(&out[0], capacity, text, placeholder, value);
    return out.c_str();
}

TEST(FillPlaceholder, ReplacesOnlyTheFirstOccurrence) {
    const struct {
        const char* text;
        const char* placeholder;
        const char* value;
        const char* expected;
    } cases[] = {
        {"An internal error occured (error code: %ERROR_CODE%)", "%ERROR_CODE%", "7",
         "An internal error occured (error code: 7)"},
        {"%X% and %X%", "%X%", "a", "a and %X%"},
        // The inserted value is not searched again.
        {"<%X%>", "%X%", "%X%%X%", "<%X%%X%>"},
        {"no placeholder here", "%X%", "v", "no placeholder here"},
        {"%X%", nullptr, "v", "%X%"},
        {"%X%", "%X%", nullptr, ""},
        {"", "%X%", "v", ""},
        {"tail %X%", "%X%", "", "tail "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill(c.text, c.placeholder, c.value), c.expected) << "text: [" << c.text << "]";
}

// Capacity counts the terminator. With 8 bytes the result holds 7 characters, whether the cut
// falls inside the value (abc plus 1234), in the text, or before a placeholder is reached. The
// default 8192 yields 8191 characters.
TEST(FillPlaceholder, CutsWhatDoesNotFit) {
    EXPECT_EQ(fill("abc%X%def", "%X%", "123456", 8), "abc1234");
    EXPECT_EQ(fill("abcdefghijk", "%X%", "1", 8), "abcdefg");
    EXPECT_EQ(fill("abcdefghijk%X%", "%X%", "1", 8), "abcdefg");
    const std::string longValue(20000, 'v');
    EXPECT_EQ(fill("[%X%]", "%X%", longValue.c_str()).size(), 8191u);
}

// Both calls still fill the buffer and terminate it when they return false. A 4-byte buffer holds
// three characters, so appending xyz to a keeps only xy.
TEST(BoundedCopy, AlwaysTerminates) {
    char buffer[4];
    EXPECT_TRUE(copyText(buffer, sizeof buffer, "abc"));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FALSE(copyText(buffer, sizeof buffer, "abcd"));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(copyText(buffer, sizeof buffer, "a"));
    EXPECT_FALSE(appendText(buffer, sizeof buffer, "xyz"));
    EXPECT_STREQ(buffer, "axy");
}

}  // namespace

namespace {

// Every occurrence of each table entry is replaced, unlike fillPlaceholder. A null value counts as
// empty, and unknown or unterminated placeholders stay as written.
TEST(FillWidePlaceholders, ReplacesEveryOccurrenceButNeverSearchesAValue) {
    const WidePlaceholder placeholders[] = {{u"%JAVA_PATH%", u"c:\\%REASON%\\java.exe"},
                                            {u"%REASON%", u"too old"},
                                            {u"%EMPTY%", nullptr}};
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"%JAVA_PATH%: %REASON%", u"c:\\%REASON%\\java.exe: too old"},
        {u"%REASON%, %REASON%", u"too old, too old"},
        {u"[%EMPTY%]", u"[]"},
        {u"%UNKNOWN% %REASON", u"%UNKNOWN% %REASON"},
        {u"", u""},
        {u"\u0416 %REASON%", u"\u0416 too old"},
    };
    for (const auto& c : cases) {
        WideText out;
        ASSERT_TRUE(fillWidePlaceholders(out, c.text, placeholders, 3));
        EXPECT_TRUE(std::u16string(out.c_str()) == c.expected);
    }
}

}  // namespace
