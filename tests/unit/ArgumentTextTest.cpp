/*
 * Unit tests for command-line argument handling: splitting text into arguments, with or without a
 * required prefix, replacing the launcher's directory and separator variables, and building the
 * launcher's system properties. Each test passes fixed inputs through the real functions and
 * compares the resulting TextList as a vector of std::string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ArgumentText.h"
#include "windows/javavm/VmOptions.h"
#include "windows/config/LaunchState.h"

namespace {

// Copies each NarrowText's characters into a std::string so gtest can compare whole lists and
// print them on mismatch.
std::vector<std::string> texts(const TextList& list) {
    std::vector<std::string> out;
    for (const NarrowText& text : list) out.push_back(text.c_str());
    return out;
}

// With a prefix, splitting stops at the first word lacking it, and rest points there. A bare "-J"
// followed by a blank gives no argument, but a trailing "-J" gives an empty one. Only one
// separating blank is skipped, so a double blank leaves the second in rest.
TEST(SplitArguments, BlanksAndQuotes) {
    const struct {
        const char* text;
        const char* prefix;
        std::vector<std::string> arguments;
        const char* rest;
        bool unclosed;
    } cases[] = {
        {"'a b' \"c d\"", nullptr, {"a b", "c d"}, "", false},
        {"\"a b\"c", nullptr, {"a b", "c"}, "", false},
        {"a\tb  c ", nullptr, {"a\tb", "c"}, "", false},
        {"-Dname=\"a b\" x", nullptr, {"-Dname=a b", "x"}, "", false},
        {"\"it's\" x", nullptr, {"it's", "x"}, "", false},
        {"\"a b", nullptr, {}, "\"a b", true},
        {"x O'Brien", nullptr, {"x"}, "O'Brien", true},
        {"-J-Xmx512m -J\"-Dx=a b\" app arg", "-J", {"-Xmx512m", "-Dx=a b"}, "app arg", false},
        {"-J-Xms8m -J -Xmx8m x", "-J", {"-Xms8m"}, "-Xmx8m x", false},
        {"-J-Xms8m  -J-Xmx8m", "-J", {"-Xms8m"}, " -J-Xmx8m", false},
        {"-J-Xms8m -J", "-J", {"-Xms8m", ""}, "", false},
        {"app -J-X", "-J", {}, "app -J-X", false},
    };
    for (const auto& c : cases) {
        TextList list;
        // On an unclosed quote, earlier words stay in the list and rest starts at the word holding
        // the quote.
        const SplitResult result = splitArguments(c.text, c.prefix, list);
        EXPECT_EQ(texts(list), c.arguments) << c.text;
        EXPECT_STREQ(result.rest, c.rest) << c.text;
        EXPECT_EQ(result.unclosedQuote, c.unclosed) << c.text;
    }
}

TEST(SubstituteVariables, EveryOccurrenceInFixedOrder) {
    // Both name families are replaced, and the separator becomes ';'. The lowercase name stays
    // untouched, so matching is case-sensitive.
    NarrowText text("%QUARN_EXEDIR%a %OSTRALINE_EXEDIR%b %QUARN_TEMPDIR% %OSTRALINE_TEMPDIR% "
                    "x%QUARN_PATHLIST_SEPARATOR%y%OSTRALINE_PATHLIST_SEPARATOR%z %quarn_exedir%");
    substituteVariables(text, "c:\\app\\", "C:\\Temp\\qrn1.tmp_dir2");
    EXPECT_STREQ(text.c_str(), "c:\\app\\a c:\\app\\b C:\\Temp\\qrn1.tmp_dir2 C:\\Temp\\qrn1.tmp_dir2 x;y;z %quarn_exedir%");

    // A value that holds the pattern is not searched again by its own pass;
    // later passes see it.
    NarrowText again("%QUARN_EXEDIR%");
    substituteVariables(again, "%QUARN_EXEDIR%%QUARN_TEMPDIR%", "T");
    EXPECT_STREQ(again.c_str(), "%QUARN_EXEDIR%T");

    // No fixed limit: a long value grows the text.
    NarrowText grown("-D=%QUARN_TEMPDIR%");
    const std::string longValue(20000, 'v');
    substituteVariables(grown, "", longValue.c_str());
    // The 3 is the length of "-D=", left after the variable is replaced.
    EXPECT_EQ(grown.size(), 3 + longValue.size());
}

TEST(LauncherProperties, InTheirOrder) {
    // manualMode is global state; it is reset at the end so later tests see the default.
    manualMode = false;
    EXPECT_EQ(texts(buildLauncherProperties(nullptr, nullptr)), std::vector<std::string>{});
    manualMode = true;
    EXPECT_EQ(texts(buildLauncherProperties(nullptr, nullptr)), std::vector<std::string>{"-Dquarn.manualJre=true"});
    // A null commFile or semaphore name leaves out its property; manualJre always comes last.
    EXPECT_EQ(texts(buildLauncherProperties("c:\\comm", "sem")),
              (std::vector<std::string>{"-Dquarn.commFile=c:\\comm", "-Dquarn.semaphoreName=sem",
                                        "-Dquarn.manualJre=true"}));
    manualMode = false;
}

}  // namespace
