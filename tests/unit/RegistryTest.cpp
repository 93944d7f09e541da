#include <gtest/gtest.h>

#include <string>

#include "windows/Registry.h"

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

TEST_F(PendingDeletion, AppendsItemsWithSeparators) {
    recordPendingFile("C:\\t\\a.jar");
    recordPendingFile("C:\\t\\a.jar");
    recordPendingDir("C:\\t");
    EXPECT_EQ(readPending("delete_file"), "C:\\t\\a.jar;C:\\t\\a.jar;");
    EXPECT_EQ(readPending("delete_dir"), "C:\\t;");
}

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

}  // namespace
