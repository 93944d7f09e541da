/*
 * Tests of the file system helpers against the real system: existence checks, resolving against
 * the launcher's directory, listing by extension, deleting trees, and clearing the
 * pending-deletion records kept in HKEY_CURRENT_USER. Each test makes scratch directories named
 * with the process id and removes them. Tests that touch the records delete the key before and
 * after, so leftovers from earlier runs cannot change the outcome.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "windows/system/Paths.h"
#include "windows/payload/Payload.h"
#include "windows/system/Registry.h"
#include "windows/payload/TempSweep.h"
#include "tests/unit/FileLinks.h"
#include "tests/unit/PendingRecords.h"

namespace {

// Goes through unsigned char so bytes above 127 never reach tolower as negative values. The
// launcher directory comes back lower-cased, so expected paths are built with this.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The process id keeps parallel test processes apart. The CreateDirectoryA result is ignored, so
// an existing directory is simply reused.
std::string scratchDirectory(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

// CREATE_ALWAYS makes or truncates an empty file, and the handle is closed at once so later
// deletions are not blocked by it.
void touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
}

TEST(Paths, FileExists) {
    EXPECT_TRUE(fileExists("Q:\\"));  // drive roots are not asked
    EXPECT_TRUE(fileExists("Q:\\.\\."));
    EXPECT_FALSE(fileExists("Q:"));   // a letter and a colon are asked, and Q: is no drive
    const std::string dir = scratchDirectory("qexists");
    touch(dir + "\\present.jar");
    EXPECT_TRUE(fileExists((dir + "\\present.jar").c_str()));
    // A wildcard pattern counts as existing when a file matches it.
    EXPECT_TRUE(fileExists((dir + "\\*.jar").c_str()));
    EXPECT_FALSE(fileExists((dir + "\\absent.jar").c_str()));
    FILETIME written = {};
    // queryFile fills the last-write time, which must be nonzero for a file just created.
    EXPECT_TRUE(queryFile((dir + "\\present.jar").c_str(), &written));
    EXPECT_NE(written.dwLowDateTime | written.dwHighDateTime, 0u);
    DeleteFileA((dir + "\\present.jar").c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(Paths, ResolveAgainstTheLauncherDirectory) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof module);
    std::string directory = lower(module);
    // Cutting after the last backslash keeps that backslash, so relative names can be appended
    // directly.
    directory.erase(directory.rfind('\\') + 1);

    char out[kPathCapacity];
    ASSERT_TRUE(resolveAgainstLauncher(out, "lib\\A.jar"));
    EXPECT_EQ(std::string(out), directory + "lib\\A.jar");  // the appended part keeps its case
    ASSERT_TRUE(resolveAgainstLauncher(out, ""));
    EXPECT_EQ(std::string(out), directory);
    // An absolute input is not joined to the directory, but its doubled backslash is still
    // collapsed and its case kept.
    ASSERT_TRUE(resolveAgainstLauncher(out, "C:\\Other\\\\B.jar"));
    EXPECT_STREQ(out, "C:\\Other\\B.jar");

    // makeFullPath resolves the .. step and lower-cases the whole result, including the appended
    // part, unlike resolveAgainstLauncher.
    ASSERT_TRUE(makeFullPath(out, "lib\\..\\X.JAR"));
    EXPECT_EQ(std::string(out), directory + "x.jar");
    EXPECT_EQ(std::string(launcherPath()), lower(module));

    // kPathCapacity characters need one byte more than the buffer has for the terminator, so both
    // calls must report failure.
    const std::string tooLong(kPathCapacity, 'x');
    EXPECT_FALSE(resolveAgainstLauncher(out, tooLong.c_str()));
    EXPECT_FALSE(makeFullPath(out, tooLong.c_str()));
}

TEST(Paths, ListFilesByExtension) {
    const std::string dir = scratchDirectory("qlist");
    for (const char* name : {"a.jar", "b.zip", "c.jar", "d.jar.txt"}) touch(dir + "\\" + name);
    // Only the last suffix counts, so d.jar.txt is not listed, and a leading dot on the extension
    // is accepted. The order of names is not fixed, hence the sort.
    auto names = listFiles(dir.c_str(), "jar");
    std::vector<std::string> found;
    for (const NarrowText& name : names) found.push_back(name.c_str());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.jar", "c.jar"}));
    EXPECT_EQ(listFiles(dir.c_str(), ".zip").size(), 1u);
    EXPECT_EQ(listFiles(dir.c_str(), "exe").size(), 0u);
    for (const char* name : {"a.jar", "b.zip", "c.jar", "d.jar.txt"}) DeleteFileA((dir + "\\" + name).c_str());
    RemoveDirectoryA(dir.c_str());
}

// deleteTree removes what it can. A file it cannot delete goes into delete_file, and each
// directory left standing because of it goes into delete_dir, innermost first. Every item ends in
// a semicolon, while sibling trees such as other are removed completely.
TEST(DeleteTree, RecordsWhatIsHeldOpen) {
    RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
    const std::string root = scratchDirectory("qtree");
    CreateDirectoryA((root + "\\sub").c_str(), nullptr);
    CreateDirectoryA((root + "\\sub\\deeper").c_str(), nullptr);
    CreateDirectoryA((root + "\\other").c_str(), nullptr);
    for (const char* name : {"\\a.jar", "\\sub\\b.jar", "\\sub\\deeper\\held.jar", "\\other\\c.jar"})
        touch(root + name);
    const std::string held = root + "\\sub\\deeper\\held.jar";
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);

    deleteTree(root.c_str());

    EXPECT_EQ(pending("delete_file"), held + ";");
    EXPECT_EQ(pending("delete_dir"), root + "\\sub\\deeper;" + root + "\\sub;" + root + ";");
    EXPECT_FALSE(fileExists((root + "\\a.jar").c_str()));
    EXPECT_FALSE(fileExists((root + "\\other").c_str()));
    EXPECT_FALSE(fileExists((root + "\\sub\\b.jar").c_str()));
    EXPECT_TRUE(fileExists(held.c_str()));

    CloseHandle(open);
    // With the handle closed, a second pass removes the rest, including the root itself.
    deleteTree(root.c_str());
    EXPECT_FALSE(fileExists(root.c_str()));
    RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
}

TEST(DeleteTree, NeverFollowsALink) {
    RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
    // A link inside the tree to a directory outside it, as a program that
    // runs in the payload directory may make.
    const std::string base = "Z:\\tmp\\qlink" + std::to_string(GetCurrentProcessId());
    const std::string root = base + "\\payload";
    const std::string outside = base + "\\outside";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(outside.c_str(), nullptr);
    touch(outside + "\\keep.txt");
    touch(root + "\\a.jar");
    // Directory links cannot be made everywhere, so the test is skipped rather than failed where
    // creation is refused.
    if (!filelinks::makeDirectoryLink(root + "\\link", outside)) GTEST_SKIP() << "no directory link can be made here";

    // The link entry must be removed without descending into it, so the file in the directory it
    // points to survives.
    deleteTree(root.c_str());
    EXPECT_TRUE(fileExists((outside + "\\keep.txt").c_str())) << "deleted through the link";
    EXPECT_FALSE(fileExists((root + "\\a.jar").c_str()));
    // Where the system cannot remove the link itself, it is recorded.
    if (fileExists((root + "\\link").c_str())) EXPECT_NE(pending("delete_dir").find(root + "\\link;"), std::string::npos);

    // A link given as the tree itself is removed, not followed.
    deleteTree((root + "\\link").c_str());
    EXPECT_TRUE(fileExists((outside + "\\keep.txt").c_str()));

    filelinks::removeHostTree(base);
    RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
}

// Clears the pending-deletion key around each test and keeps the temporary directory, which ends
// in a backslash, so payload names can be appended to it directly.
class PendingDeletions : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
        char path[MAX_PATH];
        GetTempPathA(sizeof path, path);
        temp_ = path;
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey); }

    // A payload directory as a launcher leaves it: a file and a folder.
    std::string payloadDirectory(const char* number) {
        // The name follows the payload pattern, qrn plus hex digits, .tmp_dir and a decimal
        // number, so the record clearing treats it as a payload directory.
        const std::string directory = temp_ + "qrnBEEF.tmp_dir" + number;
        CreateDirectoryA(directory.c_str(), nullptr);
        CreateDirectoryA((directory + "\\lib").c_str(), nullptr);
        touch(directory + "\\app.jar");
        touch(directory + "\\lib\\x.jar");
        return directory;
    }
    static void setPending(const char* value, const std::string& items) {
        RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
        // The explicit length writes the whole list, replacing any earlier value.
        writeRegistryString(key.get(), value, items.c_str(), items.size());
    }

    std::string temp_;
};

// Records inside payload directories are acted on. Items outside them, such as the scratch
// directory, C:\windows or a path climbing out with .., are dropped from the records without being
// touched, and so is a directory that no longer exists. Items of a payload directory that is still
// held open stay recorded.
TEST_F(PendingDeletions, EarlierRunsAreClearedAndOnlyTheirs) {
    const std::string left = payloadDirectory("101");
    const std::string running = payloadDirectory("102");
    const std::string gone = temp_ + "qrnBEEF.tmp_dir103";
    const std::string other = scratchDirectory("qkeep");
    touch(other + "\\keep.jar");
    // Another launcher still runs from its payload directory.
    HANDLE held = CreateFileA(running.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a directory. Without delete sharing, the
    // handle keeps the directory from being removed.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    setPending("delete_file", left + "\\app.jar;" + running + "\\app.jar;" + other + "\\keep.jar;" +
                                  left + "\\..\\..\\outside.jar;");
    setPending("delete_dir", left + "\\lib;" + left + ";" + running + ";" + gone + ";" + other + ";C:\\windows;");
    clearPendingDeletions();

    EXPECT_FALSE(fileExists(left.c_str()));
    EXPECT_TRUE(fileExists((running + "\\lib\\x.jar").c_str()));
    EXPECT_TRUE(fileExists((other + "\\keep.jar").c_str()));
    EXPECT_EQ(pending("delete_file"), running + "\\app.jar;");
    EXPECT_EQ(pending("delete_dir"), running + ";");

    // Once that launcher has ended, the next start clears its records too.
    CloseHandle(held);
    // Once the remaining records are acted on, the emptied values are deleted rather than left as
    // empty strings.
    clearPendingDeletions();
    EXPECT_FALSE(fileExists(running.c_str()));
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    EXPECT_EQ(RegQueryValueExA(key.get(), "delete_file", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key.get(), "delete_dir", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    DeleteFileA((other + "\\keep.jar").c_str());
    RemoveDirectoryA(other.c_str());
}

}  // namespace
