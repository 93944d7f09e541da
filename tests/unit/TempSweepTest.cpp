// The start-up sweep and the deletion of payload trees: links planted in
// the temporary directory, runs that recorded nothing, paths longer than
// the narrow calls take, and version-cache entries of payload runtimes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/unit/FileLinks.h"
#include "tests/unit/FileTimes.h"
#include "tests/unit/PendingRecords.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/javavm/VersionCache.h"
#include "windows/system/Paths.h"
#include "windows/payload/Payload.h"
#include "windows/system/Registry.h"
#include "windows/payload/TempSweep.h"

namespace {

std::string temporaryDirectoryText() {
    char temp[kPathCapacity];
    EXPECT_TRUE(temporaryDirectory(temp));
    return temp;
}

std::wstring longForm(const std::string& path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

void touch(const std::string& path) {
    HANDLE file = CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

void makeDirectory(const std::string& path) { CreateDirectoryW(longForm(path).c_str(), nullptr); }

bool present(const std::string& path) { return GetFileAttributesW(longForm(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

using filetimes::age;

void setPending(const char* value, const std::string& items) {
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    writeRegistryString(key.get(), value, items.c_str(), items.size());
}

class TempSweep : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
        temp_ = temporaryDirectoryText();
        number_ = std::to_string(GetCurrentProcessId());
        outside_ = "Z:\\tmp\\qsweep-outside" + number_;
        makeDirectory(outside_);
        makeDirectory(outside_ + "\\sub");
        touch(outside_ + "\\victim.txt");
        touch(outside_ + "\\sub\\kept.txt");
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
        filelinks::removeHostTree(outside_);
        for (const std::string& made : made_) filelinks::removeHostTree(made);
    }

    // A directory in the temporary directory, removed after the test.
    std::string madeInTemp(const std::string& name) {
        made_.push_back(temp_ + name);
        return temp_ + name;
    }

    std::string temp_, number_, outside_;
    std::vector<std::string> made_;
};

TEST_F(TempSweep, RecordsThatPassThroughALinkAreDroppedUntouched) {
    // Anyone may plant a link that looks like a payload directory, and
    // records that lead through it.
    const std::string link = madeInTemp("qrn5A5A.tmp_dir" + number_);
    if (!filelinks::makeDirectoryLink(link, outside_)) GTEST_SKIP() << "no directory link can be made here";
    // A real payload directory with a link inside it, too.
    const std::string payload = madeInTemp("qrn5A5B.tmp_dir" + number_);
    makeDirectory(payload);
    ASSERT_TRUE(filelinks::makeDirectoryLink(payload + "\\inner", outside_));

    setPending("delete_file", link + "\\victim.txt;" + payload + "\\inner\\victim.txt;");
    setPending("delete_dir", link + "\\sub;" + payload + "\\inner\\sub;" + link + ";");
    clearPendingDeletions();

    EXPECT_TRUE(present(outside_ + "\\victim.txt"));
    EXPECT_TRUE(present(outside_ + "\\sub\\kept.txt"));
    EXPECT_TRUE(filelinks::isLink(link));
    EXPECT_EQ(pending("delete_file"), "");
    EXPECT_EQ(pending("delete_dir"), "");
}

TEST_F(TempSweep, AbandonedPayloadDirectoriesGoAndNothingElse) {
    const std::string killed = madeInTemp("qrnABCD.tmp_dir1" + number_);
    const std::string young = madeInTemp("qrnABCD.tmp_dir2" + number_);
    const std::string running = madeInTemp("qrnABCD.tmp_dir3" + number_);
    const std::string foreign = madeInTemp("qrnABCD.tmp_dirX" + number_);
    const std::string link = madeInTemp("qrnABCD.tmp_dir4" + number_);
    for (const std::string& directory : {killed, young, running, foreign}) {
        makeDirectory(directory);
        makeDirectory(directory + "\\lib");
        touch(directory + "\\lib\\app.jar");
    }
    const bool linked = filelinks::makeDirectoryLink(link, outside_);
    for (const std::string& directory : {killed, running, foreign}) age(directory, 120);
    age(young, 20);
    // A running launcher holds its directory without delete sharing.
    HANDLE held = CreateFileA(running.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    removeAbandonedPayloadDirectories(60);

    EXPECT_FALSE(present(killed));
    EXPECT_TRUE(present(young + "\\lib\\app.jar"));
    EXPECT_TRUE(present(running + "\\lib\\app.jar"));
    EXPECT_TRUE(present(foreign + "\\lib\\app.jar"));
    EXPECT_TRUE(present(outside_ + "\\victim.txt"));
    if (linked) EXPECT_TRUE(filelinks::isLink(link));
    EXPECT_EQ(pending("delete_dir"), "") << "nothing is recorded for them";
    CloseHandle(held);
}

TEST_F(TempSweep, PathsBeyondTheNarrowLimitAreDeletedAndSettled) {
    // An unpacked runtime under a deep temporary directory: paths past
    // 260 characters, which the unpacker can write.
    const std::string root = madeInTemp("qrnBEEF.tmp_dir5" + number_);
    std::string deep = root;
    makeDirectory(deep);
    for (int level = 0; level < 4; ++level) {
        deep += "\\" + std::string(80, static_cast<char>('a' + level));
        makeDirectory(deep);
    }
    ASSERT_GT(deep.size(), 300u);
    touch(deep + "\\module.jar");
    ASSERT_TRUE(present(deep + "\\module.jar"));

    deleteTree(root.c_str());
    EXPECT_FALSE(present(root));
    EXPECT_EQ(pending("delete_file"), "");

    // A record of such a path, left by an earlier run, is settled as well.
    makeDirectory(root);
    std::string again = root;
    for (int level = 0; level < 4; ++level) {
        again += "\\" + std::string(80, static_cast<char>('a' + level));
        makeDirectory(again);
    }
    touch(again + "\\module.jar");
    setPending("delete_file", again + "\\module.jar;");
    setPending("delete_dir", root + ";");
    clearPendingDeletions();
    EXPECT_FALSE(present(root));
    EXPECT_EQ(pending("delete_file"), "");
    EXPECT_EQ(pending("delete_dir"), "");
}

TEST_F(TempSweep, VersionCacheKeepsNoRuntimeOfAPayloadDirectory) {
    RegDeleteTreeA(HKEY_CURRENT_USER, kVersionCacheKey);
    std::string tempKey = temp_;
    for (char& c : tempKey) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string stale = std::string(kVersionCacheKey) + tempKey + "qrn1234.tmp_dir5/jre/bin/java.exe";
    const std::string installed = std::string(kVersionCacheKey) + "c:/program files/java/bin/java.exe";
    createRegistryKey(HKEY_CURRENT_USER, stale.c_str());
    createRegistryKey(HKEY_CURRENT_USER, installed.c_str());

    removePayloadVersionCacheEntries();
    EXPECT_FALSE(openRegistryKey(HKEY_CURRENT_USER, stale.c_str()).valid());
    EXPECT_TRUE(openRegistryKey(HKEY_CURRENT_USER, installed.c_str()).valid());

    // A runtime unpacked into a payload directory is not cached at all.
    const FILETIME written = {1, 2};
    const std::string unpacked = temp_ + "qrn1234.tmp_dir6\\jre\\bin\\java.exe";
    writeVersionCache(unpacked.c_str(), written, "17.0.9");
    char version[kPathCapacity];
    EXPECT_FALSE(readVersionCache(unpacked.c_str(), written, version));
    RegDeleteTreeA(HKEY_CURRENT_USER, kVersionCacheKey);
}

TEST(NarrowPathFromWide, EveryCodePageIncludingUtf8) {
    char out[kPathCapacity];
    // Windows' UTF-8 system code page refuses the loss-detecting flags;
    // the path still converts, byte for byte.
    ASSERT_TRUE(narrowPathFromWide(L"C:\\Users\\\x041f\x0451\x0442\x0440\\java.exe", out, CP_UTF8));
    EXPECT_STREQ(out, "C:\\Users\\\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\\java.exe");
    ASSERT_TRUE(narrowPathFromWide(L"C:\\J\x00fcrgen\\java.exe", out, 1252));
    EXPECT_STREQ(out, "C:\\J\xFCrgen\\java.exe");
    // A name that code page 1252 cannot hold, of a file that does not
    // exist (so no short name either): refused, never "?".
    EXPECT_FALSE(narrowPathFromWide(L"C:\\no-such\\\x6771\x4eac\\java.exe", out, 1252));
}

}  // namespace
