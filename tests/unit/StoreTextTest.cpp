/*
 * Tests the runtime store's text helpers. These recognise 64-digit hex digests, compare them
 * without regard to case, derive a 16-character lowercase entry name from a digest, read a file
 * list one line at a time, and choose the files a quick check looks at. The list reader is driven
 * by a local helper that turns each line into "size|path" or "malformed", so whole lists compare
 * as vectors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/StoreText.h"

namespace {

// A 64-character uppercase hex digest. The tests use only its shape and its first 16 characters.
const char* kDigest = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";

TEST(StoreText, DigestsAndEntryNames) {
    const std::string lower = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const struct {
        std::string text;
        bool digest;
    } cases[] = {
        {kDigest, true},           {lower, true},         {lower.substr(1), false},
        {lower + "0", false},      {"", false},           {lower.substr(1) + "g", false},
        {lower.substr(1) + " ", false},
    };
    // A digest must be exactly 64 hex digits: 63 or 65 characters, or a non-hex character or space
    // in the last place, all fail.
    for (const auto& c : cases) EXPECT_EQ(isDigestText(c.text.c_str()), c.digest) << c.text;
    EXPECT_FALSE(isDigestText(nullptr));

    EXPECT_TRUE(sameDigest(kDigest, lower.c_str()));
    EXPECT_FALSE(sameDigest(lower.c_str(), ("0" + lower.substr(1)).c_str()));
    // Two empty texts are equal, yet they are still not the same digest.
    EXPECT_FALSE(sameDigest("", ""));

    // The buffer holds kEntryNameLength characters plus the terminator. The entry name is the
    // digest's first 16 digits, lowercased.
    char name[kEntryNameLength + 1];
    ASSERT_TRUE(storeEntryName(kDigest, name));
    EXPECT_STREQ(name, "9f86d081884c7d65");
    // A digest that is too short makes the call fail, and the buffer is left as an empty string.
    EXPECT_FALSE(storeEntryName("9f86", name));
    EXPECT_STREQ(name, "");

    // An entry name is exactly 16 lowercase hex digits. Uppercase, 15 or 17 digits, a tilde prefix
    // or a non-hex digit are all rejected.
    EXPECT_TRUE(isEntryName("9f86d081884c7d65"));
    for (const char* other : {"9F86D081884C7D65", "9f86d081884c7d6", "9f86d081884c7d650", "~9f86d081884c7d6",
                              "9f86d081884c7d6g", ""})
        EXPECT_FALSE(isEntryName(other)) << other;
}

// Calls nextListedFile, which moves cursor through the text and sets size and path for each File
// line, until it returns End.
std::vector<std::string> readList(std::string text) {
    std::vector<std::string> lines;
    // The reader takes a writable char pointer, so the string is taken by value to give it a
    // buffer of its own.
    char* cursor = &text[0];
    uint64_t size = 0;
    const char* path = nullptr;
    for (;;) {
        const ListedFile line = nextListedFile(cursor, size, path);
        if (line == ListedFile::End) return lines;
        lines.push_back(line == ListedFile::File ? std::to_string(size) + "|" + path : "malformed");
    }
}

TEST(StoreText, FileListLines) {
    // 18446744073709551615 is the largest uint64_t and still a valid size. One more, in the next
    // case, overflows and is malformed.
    EXPECT_EQ(readList("12 bin\\java.exe\n0 lib\\empty file\n18446744073709551615 x\n"),
              (std::vector<std::string>{"12|bin\\java.exe", "0|lib\\empty file", "18446744073709551615|x"}));
    EXPECT_EQ(readList("7 last line without its end"), (std::vector<std::string>{"7|last line without its end"}));
    // Sizes that are not digits, overflow, or lack a path are malformed;
    // the lines after them are still read.
    EXPECT_EQ(readList("x y\n18446744073709551616 big\n5\n5 \n-1 z\n3 ok\n"),
              (std::vector<std::string>{"malformed", "malformed", "malformed", "malformed", "malformed", "3|ok"}));
    EXPECT_EQ(readList(""), std::vector<std::string>{});
}

// isCheckedFile accepts java.exe in a bin folder, jvm.dll in bin\server or bin\client, and
// lib\modules, under any parent folder and without regard to case. Folder and file names must
// match whole, so xbin, mybin and modules.txt do not count.
TEST(StoreText, TheQuickCheckTakesTheFilesDamageReachesFirst) {
    const std::pair<const char*, bool> cases[] = {
        {"bin\\java.exe", true},           {"jdk-17\\bin\\java.exe", true},  {"JDK\\BIN\\JAVA.EXE", true},
        {"bin\\server\\jvm.dll", true},  {"jre\\bin\\client\\jvm.dll", true}, {"lib\\modules", true},
        {"jdk\\lib\\modules", true},     {"bin\\javaw.exe", false},        {"xbin\\java.exe", false},
        {"lib\\jvm.dll", false},           {"lib\\modules.txt", false},      {"mybin\\server\\jvm.dll", false},
        {"jvm.dll", false},                {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCheckedFile(c.first), c.second) << c.first;
}

}  // namespace
