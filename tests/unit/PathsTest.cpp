#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "windows/Paths.h"
#include "windows/Payload.h"
#include "windows/Registry.h"

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string scratchDirectory(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

void touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
}

std::string pending(const char* value) {
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    NarrowText text;
    readRegistryString(key.get(), value, text);
    return text.c_str();
}

TEST(Paths, FileExists) {
    EXPECT_TRUE(fileExists("Q:\\"));  // drive roots are not asked
    EXPECT_TRUE(fileExists("Q:\\.\\."));
    EXPECT_FALSE(fileExists("Q:"));   // a letter and a colon are asked, and Q: is no drive
    const std::string dir = scratchDirectory("qexists");
    touch(dir + "\\present.jar");
    EXPECT_TRUE(fileExists((dir + "\\present.jar").c_str()));
    EXPECT_TRUE(fileExists((dir + "\\*.jar").c_str()));
    EXPECT_FALSE(fileExists((dir + "\\absent.jar").c_str()));
    FILETIME written = {};
    EXPECT_TRUE(queryFile((dir + "\\present.jar").c_str(), &written));
    EXPECT_NE(written.dwLowDateTime | written.dwHighDateTime, 0u);
    DeleteFileA((dir + "\\present.jar").c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(Paths, ResolveAgainstTheLauncherDirectory) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof module);
    std::string directory = lower(module);
    directory.erase(directory.rfind('\\') + 1);

    char out[kPathCapacity];
    ASSERT_TRUE(resolveAgainstLauncher(out, "lib\\A.jar"));
    EXPECT_EQ(std::string(out), directory + "lib\\A.jar");  // the appended part keeps its case
    ASSERT_TRUE(resolveAgainstLauncher(out, ""));
    EXPECT_EQ(std::string(out), directory);
    ASSERT_TRUE(resolveAgainstLauncher(out, "C:\\Other\\\\B.jar"));
    EXPECT_STREQ(out, "C:\\Other\\B.jar");

    ASSERT_TRUE(makeFullPath(out, "lib\\..\\X.JAR"));
    EXPECT_EQ(std::string(out), directory + "x.jar");
    EXPECT_EQ(std::string(launcherPath()), lower(module));

    const std::string tooLong(kPathCapacity, 'x');
    EXPECT_FALSE(resolveAgainstLauncher(out, tooLong.c_str()));
    EXPECT_FALSE(makeFullPath(out, tooLong.c_str()));
}

TEST(Paths, ListFilesByExtension) {
    const std::string dir = scratchDirectory("qlist");
    for (const char* name : {"a.jar", "b.zip", "c.jar", "d.jar.txt"}) touch(dir + "\\" + name);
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
    deleteTree(root.c_str());
    EXPECT_FALSE(fileExists(root.c_str()));
    RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey);
}

}  // namespace
