/*
 * Tests the version text helpers. They decide whether a Java version lies within optional min and
 * max bounds, do the same for family names, order two versions, check a bound's syntax, pick the
 * quoted version out of version output, and build a cache key name from a path. The cases pin down
 * how old 1.x and modern numbering meet: 1.8 equals 8, and a max bound is compared only over as
 * many parts as it has.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/VersionText.h"

namespace {

// An empty bound leaves that side open. "-beta" is refused even with no bounds, while "-ea" and
// "+12" after the number are accepted. A max bound compares over its own parts, so 1.4.2_10 fits
// under 1.4.2. A missing part of the version counts 0 against a longer min, so 17 is below 17.0.1.
TEST(VersionInRange, BoundsCompareByNumberOverTheirOwnParts) {
    const struct {
        const char* version;
        const char* min;
        const char* max;
        bool accepted;
    } cases[] = {
        {"1.4.2_03", "", "", true},
        {"1.5.0-beta2", "", "", false},
        {"1.5.0-beta", "1.4", "", false},
        // The classic 1.x bounds keep their meaning.
        {"1.3.1_09", "1.4", "", false},
        {"1.4.2_03", "1.4", "", true},
        {"1.4.2_03", "", "1.4", true},
        {"1.5.0", "", "1.4", false},
        {"1.4.2_10", "", "1.4.2", true},
        {"1.4.3", "", "1.4.2", false},
        {"1.4", "1.4.1", "", false},
        {"1.4.0", "1.4.1", "", false},
        {"1.6.0_45", "1.4", "1.8", true},
        {"1.8.0_45", "1.8.0_300", "", false},  // 45 < 300
        {"1.8.0_300", "1.8.0_45", "", true},
        {"1.10.0", "1.4", "", true},           // 10 > 4
        // Modern versions, and bounds in either form.
        {"17", "8", "", true},
        {"17.0.9", "1.8", "", true},
        {"1.8.0_392", "8", "8", true},
        {"1.8.0_392", "1.8", "1.8", true},
        {"9.0.4", "11", "", false},
        {"11.0.2", "11", "", true},
        {"17", "", "9", false},
        {"17.0.9", "", "17", true},
        {"21.0.1", "17", "21", true},
        {"21.0.1", "17", "17", false},
        {"17", "17.0.1", "", false},           // a missing part counts 0
        {"21.0.1+12", "21.0.1", "21.0.1", true},
        {"21-ea", "21", "21", true},
        {"9", "1.8", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionInRange(c.version, c.min, c.max), c.accepted)
            << c.version << " in [" << c.min << ", " << c.max << "]";
}

// Family names compare only over the parts both sides have, so 1.4 lies within 1.4.1 to 1.4.2. An
// empty name passes any bounds, and a "-beta" suffix is not refused.
TEST(FamilyInRange, ComparesOverThePartsBothHave) {
    const struct {
        const char* name;
        const char* min;
        const char* max;
        bool accepted;
    } cases[] = {
        {"1.4", "1.4.1", "1.4.2", true},
        {"1.3.1", "1.4", "", false},
        {"1.4.2_03", "1.4", "", true},
        {"", "1.4", "1.5", true},
        {"1.5", "", "1.4", false},
        {"1.5.0-beta", "1.5", "", true},  // no beta test for names
        {"17", "11", "21", true},
        {"17.0.9", "8", "", true},
        {"1.8", "11", "", false},
        {"9.0.4", "11", "", false},
        {"21", "", "17", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(familyInRange(c.name, c.min, c.max), c.accepted)
            << c.name << " in [" << c.min << ", " << c.max << "]";
}

// Only the sign of compareVersions is tested. 1.x is read as x, so 1.8 equals 8 and 9.0.4 is above
// 1.8.0_392. Parts compare as numbers, so 11.0.10 is above 11.0.2, and an empty text is below 1.4.
TEST(CompareVersions, OrdersByNumberWithTheLegacyFormAsItsNumber) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.8.0_300", "1.8.0_45", 1}, {"17", "8", 1},        {"9.0.4", "1.8.0_392", 1},
        {"1.8", "8", 0},              {"1.8", "1.8.0", 0},   {"1.4.2_10", "1.4.2_03", 1},
        {"11.0.2", "11.0.10", -1},    {"", "1.4", -1},
    };
    for (const auto& c : cases) {
        const int result = compareVersions(c.a, c.b);
        // (result > 0) - (result < 0) maps any int to -1, 0 or 1; for example, 57 gives 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// A bound is digits joined by single '.', '_', '+' or '-' separators, with no empty part, no
// leading or trailing separator, and no spaces or letters.
TEST(IsVersionBound, NumbersJoinedBySingleSeparators) {
    for (const char* good : {"8", "11", "1.8", "17.0.2", "1.8.0_45", "21+35", "1.4.2-03"})
        EXPECT_TRUE(isVersionBound(good)) << good;
    for (const char* bad : {"", "eleven", "1..8", ".8", "8.", "17 ", "1.8.0_u45", "v17"})
        EXPECT_FALSE(isVersionBound(bad)) << bad;
}

// The quoted version is taken from a "java version" or "openjdk version" line, after any earlier
// "Picked up" lines. The line must start at column one and carry both its closing quote and its
// line end.
TEST(ParseVersionOutput, RealWorldFirstLines) {
    const struct {
        std::string output;
        const char* version;  // null: no version
    } cases[] = {
        {"java version \"1.4.2_03\"\r\nJava(TM) 2 Runtime Environment\r\n", "1.4.2_03"},
        {"java version \"1.8.0_392\"\nJava(TM) SE Runtime Environment\n", "1.8.0_392"},
        {"openjdk version \"17.0.9\" 2023-10-17\r\nOpenJDK Runtime Environment\r\n", "17.0.9"},
        {"java version \"21.0.1\" 2023-10-17 LTS\r\n", "21.0.1"},
        {"openjdk version \"11.0.2\" 2019-01-15\n", "11.0.2"},
        {"Picked up JAVA_TOOL_OPTIONS: -Xmx1g\r\njava version \"1.8.0_202\"\r\n", "1.8.0_202"},
        {"Picked up _JAVA_OPTIONS: -Dx=y\nopenjdk version \"21\" 2023-09-19\n", "21"},
        {"java version \"1.4.2_03\"", nullptr},  // no line end yet
        {"Error: could not open `C:\\jre\\lib\\i386\\jvm.cfg'\r\n", nullptr},
        {"", nullptr},
        {"java version 1.4\r\n", nullptr},
        {"java version \"1.6.0\r\n", nullptr},  // no closing quote on the line
        {" java version \"1.6.0\"\r\n", nullptr},  // must begin the line
    };
    for (const auto& c : cases) {
        // Seeded with "unchanged" so the buffer starts from a known state; only found cases
        // compare it.
        char version[64] = "unchanged";
        const bool found = parseVersionOutput(c.output.data(), c.output.size(), version, sizeof version);
        if (c.version) {
            EXPECT_TRUE(found) << c.output;
            EXPECT_STREQ(version, c.version) << c.output;
        } else {
            EXPECT_FALSE(found) << c.output;
        }
    }
    // Only the bytes received count, whatever follows in the buffer.
    const char partial[] = "java version \"1.4\"\r\n";
    char version[16];
    // Given only 10 bytes, the parser sees "java versi" and finds nothing, though the full line
    // follows in memory.
    EXPECT_FALSE(parseVersionOutput(partial, 10, version, sizeof version));
    // A version that does not fit the 8-byte buffer is refused instead of cut.
    EXPECT_FALSE(parseVersionOutput("java version \"1.4.2_03_and_a_long_tail\"\n", 41, version, 8));
}

// cacheKeyName appends the path to the prefix, turning the path's backslashes into slashes and
// leaving the prefix as it is. An 8-byte buffer is too small for the result, so the call fails.
TEST(CacheKeyName, TurnsBackslashesIntoSlashes) {
    char key[64];
    ASSERT_TRUE(cacheKeyName(key, sizeof key, "SOFTWARE\\x\\jvms\\", "c:\\jdk\\jre\\bin\\java.exe"));
    EXPECT_STREQ(key, "SOFTWARE\\x\\jvms\\c:/jdk/jre/bin/java.exe");
    EXPECT_FALSE(cacheKeyName(key, 8, "SOFTWARE\\", "c:\\x"));
}

}  // namespace
