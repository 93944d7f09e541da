#include <gtest/gtest.h>

#include "common/CommandLine.h"

namespace {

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
    for (const TailCase& c : cases)
        EXPECT_STREQ(argumentTail(c.commandLine), c.tail) << "command line: [" << c.commandLine << "]";
}

TEST(ManualSwitch, OnlyTheWholeTailCounts) {
    EXPECT_TRUE(isManualSwitch("/manual"));
    EXPECT_TRUE(isManualSwitch("-manual"));
    for (const char* tail : {"", "/MANUAL", "/Manual", "/manual ", "/manual x", "-manual -x", "/manua",
                             "manual", "x /manual"})
        EXPECT_FALSE(isManualSwitch(tail)) << "tail: [" << tail << "]";
    // Blanks before the switch belong to the command line, not the tail.
    EXPECT_TRUE(isManualSwitch(argumentTail("setup.exe    /manual")));
    EXPECT_TRUE(isManualSwitch(argumentTail("\"setup.exe\"\t-manual")));
}

}  // namespace
