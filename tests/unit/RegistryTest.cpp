/*
 * Tests of the pending-deletion records. recordPendingFile and recordPendingDir append to the
 * delete_file and delete_dir values under the registry key. The fixture deletes the key before and
 * after each test, so every test starts with no values.
 */
#include <gtest/gtest.h>

#include <string>

#include "windows/system/Registry.h"

namespace {

std::string readPending(const char* value) {
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    NarrowText text;
    readRegistryString(key.get(), value, text);
    return text.c_str();
}

class PendingDeletion : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kPendingDeletionKey); }
};

// Each item gets a trailing semicolon, and recording the same path twice keeps both copies rather
// than merging them.
TEST_F(PendingDeletion, AppendsItemsWithSeparators) {
    recordPendingFile("C:\\t\\a.jar");
    recordPendingFile("C:\\t\\a.jar");
    recordPendingDir("C:\\t");
    EXPECT_EQ(readPending("delete_file"), "C:\\t\\a.jar;C:\\t\\a.jar;");
    EXPECT_EQ(readPending("delete_dir"), "C:\\t;");
}

// The existing value is read at its full size, so appending to a 20000-byte record keeps every
// earlier byte and adds the new item at the end.
TEST_F(PendingDeletion, KeepsLongValuesWhole) {
    // Earlier runs may have left more than 8192 bytes behind.
    std::string existing;
    for (int i = 0; existing.size() < 20000; ++i) existing += "C:\\temp\\qrn" + std::to_string(i) + ".tmp_dir1;";
    {
        RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
        ASSERT_TRUE(writeRegistryString(key.get(), "delete_dir", existing.c_str(), existing.size()));
    }
    recordPendingDir("C:\\new");
    EXPECT_EQ(readPending("delete_dir"), existing + "C:\\new;");
}

TEST_F(PendingDeletion, UnreadableValueIsNeverReplaced) {
    // A value that exists but cannot be read as text keeps what it holds;
    // the new item is not recorded rather than written over it.
    const char binary[] = "C:\\t\\old.jar;";
    {
        RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
        ASSERT_EQ(RegSetValueExA(key.get(), "delete_file", 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary),
                                 sizeof binary - 1),
                  ERROR_SUCCESS);
    }
    recordPendingFile("C:\\t\\new.jar");
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    // The stored value has no terminator, so the compare uses the size the query returns. The
    // buffer is large enough for the 13 bytes written.
    char data[64] = "";
    DWORD size = sizeof data;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.get(), "delete_file", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::string(data, size), std::string(binary, sizeof binary - 1));
}

}  // namespace
