/*
 * Checks the launcher's command-line handling in four steps. argumentTail must drop the program
 * name and the blanks after it, and isManualSwitch must accept only an exact switch.
 * splitWindowsArguments must agree with the system's CommandLineToArgvW on the same line.
 * splitLaunchArguments must part leading -J options from the program's arguments under either
 * quoting rules. The splitter sees UTF-8 bytes while the system sees the wide text, so both
 * results are compared as UTF-8 strings.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CommandLine.h"

namespace {

// One whole command line and the tail expected after the program name and its following blanks.
struct TailCase {
    const char* commandLine;
    const char* tail;
};

TEST(ArgumentTail, FollowsTheProgramNameRules) {
    const TailCase cases[] = {
        {"setup.exe", ""},
        {"setup.exe a b", "a b"},
        {"setup.exe \t  a  b ", "a  b "},
        {"  \tsetup.exe x", "x"},
        {"\"C:\\Program Files\\setup.exe\" /manual", "/manual"},
        {"\"C:\\Program Files\\setup.exe\"/manual", "/manual"},
        {"\"C:\\a b\\setup.exe", ""},  // no closing quote: all of it is the name
        {"\"\" x", "x"},
        {"setup.exe\tx\ty", "x\ty"},
        {"C:\\dir\\set\"up.exe rest", "rest"},  // a quote inside an unquoted name
        {"", ""},
    };
    // The table covers quoted names with and without a blank after them, an unclosed quote, tabs,
    // blanks before the name, a quote inside an unquoted name and the empty line.
    for (const TailCase& c : cases)
        EXPECT_STREQ(argumentTail(c.commandLine), c.tail) << "command line: [" << c.commandLine << "]";
}

TEST(ManualSwitch, OnlyTheWholeTailCounts) {
    EXPECT_TRUE(isManualSwitch("/manual"));
    EXPECT_TRUE(isManualSwitch("-manual"));
    // The match is case-sensitive and allows no extra text, so "/MANUAL", "/manual " and "x
    // /manual" are all rejected.
    for (const char* tail : {"", "/MANUAL", "/Manual", "/manual ", "/manual x", "-manual -x", "/manua",
                             "manual", "x /manual"})
        EXPECT_FALSE(isManualSwitch(tail)) << "tail: [" << tail << "]";
    // Blanks before the switch belong to the command line, not the tail.
    EXPECT_TRUE(isManualSwitch(argumentTail("setup.exe    /manual")));
    EXPECT_TRUE(isManualSwitch(argumentTail("\"setup.exe\"\t-manual")));
}

}  // namespace

namespace {

std::string utf8Of(const wchar_t* text) {
    // The first call only measures: the size counts the terminator, so L"ab" gives 3 and a string
    // of 2 characters.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    // A size of 0 (failure) or 1 (empty text) leaves the string empty without a second conversion.
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

// What the system's own splitter makes of a command line, without the
// program.
std::vector<std::string> systemArguments(const std::wstring& commandLine) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::string> out;
    // Starting at 1 skips the program name, and a null argv from a failed split leaves the list
    // empty.
    for (int i = 1; argv && i < count; ++i) out.push_back(utf8Of(argv[i]));
    LocalFree(argv);
    return out;
}

}  // namespace

TEST(CommandLine, WindowsRulesSplitAsTheSystemDoes) {
    const wchar_t* tails[] = {
        L"O'Brien",
        L"5\" screen",
        L"\"say \\\"hi\\\"\"",
        L"\"C:\\Program Files\\\\\"",
        L"\"C:\\Program Files\\\" next",
        L"a\tb  c\t",
        L"\"\" x \"\"",
        L"\"\"\"\" \"\"\"\"\"\" a\"\"\"b",
        L"\"a\"\"b\" \"a\"\"\"b\"",
        L"\\\\\\\"x \\\\\\\\\"y z\" \\\\server\\share\\",
        L"-J-Xmx1g -J\"-Dname=a b\" app -Jlater",
        L"'single quotes' stay",
        L"unclosed \"quote and\ttab",
        L"\\\"\"\"x",
        L"\u041f\u0451\u0442\u0440 \"\u5c71\u7530 \u592a\u90ce\" \U0001F600",
        L"",
        L"   ",
    };
    for (const wchar_t* tail : tails) {
        // Each tail follows three program prefixes: a bare name with a space, a quoted path that
        // holds a space, and a bare name with a tab. This way argumentTail's end of the name is
        // tested along with the splitter.
        for (const wchar_t* program : {L"tool.exe ", L"\"C:\\My Tools\\tool.exe\" ", L"tool.exe\t"}) {
            const std::wstring line = std::wstring(program) + tail;
            const std::string utf8 = utf8Of(line.c_str());
            TextList split;
            splitWindowsArguments(argumentTail(utf8.c_str()), split);
            std::vector<std::string> ours;
            // Built from c_str and size, so the comparison covers the argument's full length.
            for (const NarrowText& argument : split) ours.emplace_back(argument.c_str(), argument.size());
            EXPECT_EQ(ours, systemArguments(line)) << utf8;
        }
    }
}

TEST(CommandLine, LeadingJavaOptionsByEitherRules) {
    struct Case {
        const char* tail;
        bool windows;
        std::vector<std::string> options, program;
        bool unclosed;
    };
    const Case cases[] = {
        {"-J-Xmx1g -J\"-Dx=a b\" app -Jlater", true, {"-Xmx1g", "-Dx=a b"}, {"app", "-Jlater"}, false},
        {"-J-Xmx1g -J\"-Dx=a b\" app -Jlater", false, {"-Xmx1g", "-Dx=a b"}, {"app", "-Jlater"}, false},
        {"O'Brien", true, {}, {"O'Brien"}, false},
        {"O'Brien", false, {}, {}, true},
        {"-J'x", false, {}, {}, true},
    };
    for (const Case& c : cases) {
        // The third argument asks for -J options to be taken; the check after the loop passes
        // false and both words stay in program.
        const LaunchArguments split = splitLaunchArguments(c.tail, c.windows, true);
        std::vector<std::string> options, program;
        for (const NarrowText& o : split.javaOptions) options.emplace_back(o.c_str());
        for (const NarrowText& p : split.program) program.emplace_back(p.c_str());
        EXPECT_EQ(split.unclosedQuote, c.unclosed) << c.tail;
        // When a quote is left open only the flag is checked, not the lists. Under the non-Windows
        // rules the apostrophe in "O'Brien" opens such a quote.
        if (c.unclosed) continue;
        EXPECT_EQ(options, c.options) << c.tail;
        EXPECT_EQ(program, c.program) << c.tail;
    }
    // Without -J options taken, they are the program's.
    EXPECT_EQ(splitLaunchArguments("-J-Xmx1g a", true, false).program.size(), 2u);
}
