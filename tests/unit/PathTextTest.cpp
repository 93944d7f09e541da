/*
 * Tests for the path text helpers: the relative-path and drive-root checks, collapsing backslash
 * runs, recognising Windows device names, measuring payload directories under the temporary
 * directory, splitting separated lists, lower-casing around double-byte characters, and ordering
 * found names by a list. Most tests run a table of inputs through one function and print the input
 * when it fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/PathText.h"

namespace {

// Only a drive letter with colon and backslash, or two leading backslashes, makes a path absolute,
// and either form may follow an opening quote. A drive without a backslash, a single leading
// backslash and the empty string all count as relative.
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
        // The function edits the text in place, so it is given the string's own buffer. A leading
        // double backslash is collapsed like any other run.
        collapseBackslashes(&path[0]);
        EXPECT_STREQ(path.c_str(), c.out) << "[" << c.in << "]";
    }
}

TEST(PathText, WindowsDeviceNames) {
    // Names match without regard to case, and a dot, a space or an extension may follow the base
    // name. COM and LPT take one digit from 1 to 9, or one of the high-byte digit forms listed. A
    // lone \xC2 is not accepted.
    for (const char* name : {"CON", "con", "nul.txt", "Nul.tar.gz", "aux ", "PRN .jar", "com1", "COM9.jar", "lpt3",
                             "LPT1.", "com\xB9", "COM\xC2\xB2.jar"})
        EXPECT_TRUE(isWindowsDeviceName(name, std::strlen(name))) << name;
    for (const char* name : {"CONSOLE", "nul2", "com0", "com10", "lpt", "xcon", " con", "com1x.jar", "app.jar", "",
                             "con_.jar", "com\xC2"})
        EXPECT_FALSE(isWindowsDeviceName(name, std::strlen(name))) << name;
    // The length decides, not a terminator.
    EXPECT_TRUE(isWindowsDeviceName("conX", 3));
}

TEST(PathText, PayloadPathsInsideTheTemporaryDirectory) {
    const char* temp = "C:\\Users\\Ann\\Temp\\";
    const struct {
        const char* path;
        size_t root;  // 0: never deleted from a record
    } cases[] = {
        {"C:\\Users\\Ann\\Temp\\qrn1A2F.tmp_dir12345", 38},
        {"c:\\users\\ann\\temp\\QRN1a2f.TMP_DIR7\\lib\\app.jar", 34},
        {"C:\\Users\\Ann\\Temp\\qrnFFFF.tmp_dir0\\sub dir\\x.y", 34},
        {"C:\\Users\\Ann\\Temp\\qrn1A2F.tmp_dir", 0},
        {"C:\\Users\\Ann\\Temp\\qrn.tmp_dir5", 0},
        {"C:\\Users\\Ann\\Temp\\qrnXY.tmp_dir5", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5x", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp", 0},
        {"C:\\Users\\Ann\\Temp\\other", 0},
        {"C:\\Users\\Ann\\Temp\\", 0},
        {"C:\\Users\\Ann\\Temp", 0},
        {"C:\\Users\\Bob\\Temp\\qrn1.tmp_dir5", 0},
        {"D:\\qrn1.tmp_dir5", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\..\\..\\Documents", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\.. \\x", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\...", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\.", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5/../../x", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\\\x", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\a:stream", 0},
        {"C:\\Users\\Ann\\Temp\\qrn1.tmp_dir5\\*", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(payloadRootLength(temp, c.path), c.root) << c.path;
    // The temporary directory must end in a separator for any payload path under it to count.
    EXPECT_EQ(payloadRootLength("C:\\Temp", "C:\\Temp\\qrn1.tmp_dir5"), 0u) << "no separator after the directory";
    EXPECT_EQ(payloadRootLength("", "qrn1.tmp_dir5"), 0u);
}

TEST(PathText, ListItemsSkipEmptyOnes) {
    // Each call advances the cursor past one item and skips runs of separators. It returns null
    // once only separators or the end remain, as the all-separator list shows.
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

namespace {

// Lead bytes of code page 932 (Shift JIS).
bool isShiftJisLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

}  // namespace

TEST(PathText, LowerCaseLeavesTheSecondByteOfDoubleByteCharactersAlone) {
    // "C:\アプリ\Lib\App.JAR": ア is 83 41, プ 83 76, リ 83 8A; 山田 is 8E 52 93 63.
    // ア's second byte is an ASCII 'A'.
    char path[] = "C:\\\x83\x41\x83\x76\x83\x8A\\Lib\\App.JAR\\\x8E\x52\x93\x63";
    // The callback decides which bytes start a double-byte character. The byte after each such
    // lead byte is left as it is, so only ASCII letters outside those pairs are lowered.
    lowerAsciiLetters(path, isShiftJisLeadByte);
    EXPECT_STREQ(path, "c:\\\x83\x41\x83\x76\x83\x8A\\lib\\app.jar\\\x8E\x52\x93\x63");
    // A lead byte at the very end ends the walk.
    char cut[] = "ABC\x83";
    lowerAsciiLetters(cut, isShiftJisLeadByte);
    EXPECT_STREQ(cut, "abc\x83");
}

// Names that appear in the list move to the front in the list's order, and the rest follow in
// their found order. List entries that were not found, as well as empty and repeated entries, are
// ignored, and an empty list leaves the order unchanged.
TEST(PathText, NamesTakeTheListsOrderAndTheRestKeepTheirs) {
    struct Case {
        std::vector<const char*> found;
        const char* list;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {{"a.jar", "b.jar", "c.jar"}, "c.jar;a.jar;b.jar", {"c.jar", "a.jar", "b.jar"}},
        {{"lib.jar", "app.jar", "extra.jar"}, "app.jar;jre.tar.gz;lib.jar", {"app.jar", "lib.jar", "extra.jar"}},
        {{"a.jar", "b.jar"}, "", {"a.jar", "b.jar"}},
        {{"a.jar"}, ";;a.jar;;a.jar", {"a.jar"}},
        {{}, "a.jar", {}},
    };
    for (const Case& c : cases) {
        std::vector<NarrowText> names;
        for (const char* name : c.found) names.emplace_back(name);
        orderAsListed(names, c.list);
        std::vector<std::string> got, expected(c.expected.begin(), c.expected.end());
        for (const NarrowText& name : names) got.emplace_back(name.c_str());
        EXPECT_EQ(got, expected) << c.list;
    }
}
