#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PathText.h"

namespace {

TEST(PathText, RelativeAndAbsolutePaths) {
    const struct {
        const char* path;
        bool relative;
    } cases[] = {
        {"C:\\x", false}, {"\\\\server\\share", false}, {"\"C:\\x\"", false}, {"\"\\\\srv\\s\"", false},
        {"\\x", true},    {"C:x", true},                {"x", true},          {"C:", true},
        {"C:\\", false},  {"ab", true},                 {"\"C:\"", true},     {"\"x\\y\"", true},
        {"", true},       {"lib\\a.jar", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isRelativePath(c.path), c.relative) << "[" << c.path << "]";
}

TEST(PathText, DriveRootsInThreeForms) {
    for (const char* root : {"C:\\", "d:\\.", "Z:\\.\\.", "?:\\"}) EXPECT_TRUE(isDriveRoot(root)) << root;
    for (const char* other : {"C:", "C:\\x", "C:\\.\\", "C:\\..", "", "C"}) EXPECT_FALSE(isDriveRoot(other)) << other;
}

TEST(PathText, CollapsesRunsOfBackslashes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\\\\\b", "a\\b"}, {"\\\\server\\share", "\\server\\share"}, {"a\\b", "a\\b"},
        {"c:\\dir\\\\", "c:\\dir\\"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        collapseBackslashes(&path[0]);
        EXPECT_STREQ(path.c_str(), c.out) << "[" << c.in << "]";
    }
}

TEST(PathText, ProgramPathOfTheCommandLine) {
    char out[64];
    EXPECT_TRUE(programPathOf("\"C:\\App Dir\\Setup.exe\" /manual", out, sizeof out));
    EXPECT_STREQ(out, "C:\\App Dir\\Setup.exe");
    EXPECT_TRUE(programPathOf("C:\\App\\Setup.exe a b", out, sizeof out));
    EXPECT_STREQ(out, "C:\\App\\Setup.exe");
    EXPECT_TRUE(programPathOf("setup.exe", out, sizeof out));
    EXPECT_STREQ(out, "setup.exe");
    EXPECT_FALSE(programPathOf("\"C:\\App\\Setup.exe", out, sizeof out));
    EXPECT_FALSE(programPathOf(std::string(100, 'x').c_str(), out, sizeof out));
}

TEST(PathText, ListItemsSkipEmptyOnes) {
    std::string list = ";;a.jar;;;b.jar;c";
    char* cursor = &list[0];
    std::vector<std::string> items;
    while (char* item = nextListItem(cursor, ';')) items.push_back(item);
    EXPECT_EQ(items, (std::vector<std::string>{"a.jar", "b.jar", "c"}));
    std::string empty = ";;;";
    cursor = &empty[0];
    EXPECT_EQ(nextListItem(cursor, ';'), nullptr);
}

}  // namespace
