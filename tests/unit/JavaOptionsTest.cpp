// Options taken as java takes them: JDK_JAVA_OPTIONS, a manifest's
// package lists, and the heap sized to the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/JavaOptions.h"
#include "common/VersionText.h"

namespace {

// Copies each list entry into a std::string using its size, so the lists compare with EXPECT_EQ
// and print readably when a case fails.
std::vector<std::string> texts(const TextList& list) {
    std::vector<std::string> out;
    for (const NarrowText& text : list) out.emplace_back(text.c_str(), text.size());
    return out;
}

// Builds a TextList with one entry per word, like an argument list that has already been split
// into words.
TextList tokens(std::initializer_list<const char*> words) {
    TextList list;
    for (const char* word : words) list.emplace_back(word);
    return list;
}

}  // namespace

// The cases show that an option whose value is a separate word is joined with '=' and -p becomes
// --module-path. -jar is ignored together with its argument, and the main class and everything
// after it are ignored too. -cp with its value, --module, -version, an @argument file, a lone "-"
// and a trailing --add-exports with no value are each reported as ignored.
TEST(JavaOptions, EnvironmentOptionsKeepVmOptionsAndDropWhatJavaForbidsThere) {
    struct Case {
        TextList given;
        std::vector<std::string> options;
        std::vector<std::string> ignored;
    };
    Case cases[] = {
        {tokens({"-Xmx1g", "-Dx=a b", "-XX:+UseG1GC", "--enable-preview", "-ea"}),
         {"-Xmx1g", "-Dx=a b", "-XX:+UseG1GC", "--enable-preview", "-ea"}, {}},
        {tokens({"--add-opens", "java.base/java.lang=ALL-UNNAMED", "-p", "mods", "--add-modules=java.sql"}),
         {"--add-opens=java.base/java.lang=ALL-UNNAMED", "--module-path=mods", "--add-modules=java.sql"}, {}},
        {tokens({"-jar", "other.jar", "-Xss2m", "com.other.Main", "arg"}),
         {"-Xss2m"}, {"-jar other.jar", "com.other.Main", "arg"}},
        {tokens({"-cp", "x.jar", "--module=m/c", "-version", "@args.txt", "-", "--add-exports"}),
         {}, {"-cp x.jar", "--module=m/c", "-version", "@args.txt", "-", "--add-exports"}},
    };
    // Each case gets fresh output lists, so results from one case cannot show up in the next.
    for (const Case& c : cases) {
        TextList options, ignored;
        vmOptionsOfEnvironment(c.given, options, ignored);
        EXPECT_EQ(texts(options), c.options);
        EXPECT_EQ(texts(ignored), c.ignored);
    }
}

// An entry is kept only when it has exactly one slash with text on both sides, so "bad", "/x",
// "y/" and "a/b/c" are dropped. Repeated blanks between entries are tolerated. An empty list adds
// nothing, and each kept entry gains "=ALL-UNNAMED" after the option name and '='.
TEST(JavaOptions, PackageListsOfTheManifest) {
    TextList options;
    addPackageOptions("java.base/java.lang  java.desktop/sun.awt bad /x y/ a/b/c", "--add-opens", options);
    addPackageOptions("", "--add-exports", options);
    EXPECT_EQ(texts(options), (std::vector<std::string>{"--add-opens=java.base/java.lang=ALL-UNNAMED",
                                                        "--add-opens=java.desktop/sun.awt=ALL-UNNAMED"}));
}

// The suffixes k, m, g and t, in either case, shift left by 10, 20, 30 and 40 bits; for example
// "512m" is 512 << 20 = 536870912. A bare number counts as bytes. "9999999999g" comes to about
// 1.07e19, which still fits below 2^64 (about 1.84e19), yet it is expected to be refused.
TEST(JavaOptions, MemorySizesAsTheVmReadsThem) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t bytes;
    } cases[] = {
        {"512m", true, 512ull << 20}, {"2G", true, 2ull << 30}, {"64k", true, 64ull << 10}, {"1000", true, 1000},
        {"1t", true, 1ull << 40},    {"", false, 0},            {"m", false, 0},           {"1mb", false, 0},
        {"-1m", false, 0},           {"99999999999999999999", false, 0}, {"9999999999g", false, 0},
    };
    // bytes is checked only for valid texts, because a refused text gives no defined result.
    for (const Case& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(parseMemorySize(c.text, bytes), c.valid) << c.text;
        if (c.valid) EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

// The HeapRules fields read here as {maximum percent, initial percent, minimum MB, maximum MB},
// and an expected size of 0 means no size is chosen. For example, 50% of 16384 MB is 8192 and 10%
// is 1638 (1638.4 rounded down). 25% of 2048 is 512, which is raised to 1024. With no maximum
// rule, an initial 50% of 16384 (8192) is held to a quarter of the machine, 4096. An explicit
// -Xmx, -XX:InitialHeapSize or -XX:MaxRAMPercentage stops the matching choice.
TEST(JavaOptions, HeapSizedToTheMachine) {
    struct Case {
        const char* what;
        uint64_t machineMb;
        HeapRules rules;
        bool vm32Bit;
        std::vector<const char*> options;
        uint64_t maxMb, initialMb;
        bool capped;
    } cases[] = {
        {"percentages", 16384, {50, 10, 0, 0}, false, {}, 8192, 1638, false},
        {"raised to the minimum", 2048, {25, 0, 1024, 0}, false, {}, 1024, 0, false},
        {"cut to the maximum", 65536, {75, 0, 0, 4096}, false, {}, 4096, 0, false},
        {"within both bounds", 8192, {50, 0, 1024, 8192}, false, {}, 4096, 0, false},
        {"32-bit cap", 16384, {50, 50, 0, 0}, true, {}, kHeapCap32BitMb, kHeapCap32BitMb, true},
        {"32-bit, under the cap", 1536, {50, 0, 0, 0}, true, {}, 768, 0, false},
        {"initial never above the maximum", 8192, {10, 50, 0, 0}, false, {}, 819, 819, false},
        {"explicit -Xmx wins", 16384, {50, 0, 0, 0}, false, {"-Dx=1", "-Xmx256m"}, 0, 0, false},
        {"explicit -Xmx caps the initial", 16384, {50, 25, 0, 0}, false, {"-Xmx1g"}, 0, 1024, false},
        {"explicit -Xms wins", 16384, {0, 25, 0, 0}, false, {"-XX:InitialHeapSize=64m"}, 0, 0, false},
        {"MaxRAMPercentage is explicit", 16384, {50, 0, 0, 0}, false, {"-XX:MaxRAMPercentage=80"}, 0, 0, false},
        {"initial alone: a quarter at most", 16384, {0, 50, 0, 0}, false, {}, 0, 4096, false},
        {"machine not known", 0, {50, 10, 0, 0}, false, {}, 0, 0, false},
        {"nothing configured", 16384, {}, false, {}, 0, 0, false},
    };
    // The option list is passed as a pointer and a count of C strings, the same form the
    // launcher's own argument array takes.
    for (const Case& c : cases) {
        const HeapChoice choice = chooseHeap(c.machineMb, c.rules, c.vm32Bit, c.options.data(), c.options.size());
        EXPECT_EQ(choice.maxMb, c.maxMb) << c.what;
        EXPECT_EQ(choice.initialMb, c.initialMb) << c.what;
        EXPECT_EQ(choice.cappedFor32Bit, c.capped) << c.what;
    }
}

// A legacy "1.x" version gives x, and any other text gives its leading number, so "-ea" and "+36"
// end it. Text with no leading number gives 0.
TEST(JavaOptions, FeatureVersions) {
    const std::pair<const char*, int> cases[] = {{"1.8.0_392", 8}, {"17.0.9", 17}, {"9", 9}, {"21-ea", 21},
                                                 {"1.6.0", 6},     {"", 0},         {"x", 0}, {"25+36", 25}};
    for (const auto& c : cases) EXPECT_EQ(javaFeatureVersion(c.first), c.second) << c.first;
}
