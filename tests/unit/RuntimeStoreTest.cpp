// The runtime store's sweep and the launcher's own texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/BuiltinTexts.h"
#include "common/ConfigFormat.h"
#include "common/ZoneMark.h"
#include "tests/unit/FileTimes.h"
#include "windows/system/Paths.h"
#include "windows/runtime/RuntimeStore.h"

namespace {

// True when GetFileAttributesA can read attributes for the path, so a file or folder that has been
// deleted reads as false.
bool present(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates or truncates an empty file. A nonzero age moves its times back by that many days through
// filetimes::age; for example, 2 days is 172800 seconds.
void writeFile(const std::string& path, unsigned ageInDays = 0) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
    if (ageInDays) filetimes::age(path, ageInDays * 24ull * 60 * 60);
}

}  // namespace

TEST(RuntimeStoreSweep, AFolderThatCannotGoWholeKeepsItsMarkUntilItDoes) {
    char temp[kPathCapacity];
    ASSERT_TRUE(temporaryDirectory(temp));
    // Naming the folder after the process id keeps test processes running side by side from
    // sharing one store.
    const std::string local = std::string(temp) + "store-sweep-" + std::to_string(GetCurrentProcessId());
    // sweepRuntimeStore finds the store through LOCALAPPDATA, so the variable is pointed here and
    // cleared at the end of the test.
    ASSERT_TRUE(SetEnvironmentVariableA("LOCALAPPDATA", local.c_str()));
    std::string folder = local;
    CreateDirectoryA(local.c_str(), nullptr);
    // Each part is created in turn, because CreateDirectoryA makes only the last component of a
    // path.
    for (const char* part : {"veltrano-labs", "quarn", "runtimes", "~0123456789abcdef.retired.12.34"}) {
        folder += std::string("\\") + part;
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    const std::string mark = folder + "\\quarn-runtime.staging";
    writeFile(mark, 2);
    CreateDirectoryA((folder + "\\bin").c_str(), nullptr);
    const std::string held = folder + "\\bin\\jvm.dll";
    writeFile(held);
    // Held open without delete sharing, as a running VM holds its library.
    HANDLE hold = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);

    // The first sweep cannot delete jvm.dll while the handle is open without delete sharing, so
    // the folder cannot go as a whole.
    sweepRuntimeStore();
    EXPECT_TRUE(present(held));
    EXPECT_TRUE(present(mark)) << "the mark stays while anything of the folder does";

    CloseHandle(hold);
    // With the handle closed, nothing holds the folder any more, and this second sweep must take
    // the folder itself.
    sweepRuntimeStore();
    EXPECT_FALSE(present(folder)) << "a later sweep removes the rest";
    SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
}

// Sets one text to empty, one to a configured German text and the wide title. It then checks that
// only the empty and the never-set texts receive built-in wording.
TEST(BuiltinTexts, EveryMissingOrEmptyTextGetsOneAndConfiguredTextsStay) {
    ConfigStore store;
    // An empty string counts as missing, so it is replaced, as the first expectation shows.
    store.setNarrow(config::kMsgJvmNotStarted, NarrowText(""));
    store.setNarrow(config::kMsgMainClassNotFound, NarrowText("Eigene Klasse fehlt."));
    store.setWide(config::kWideTitle, WideText(u"Acme"));
    fillMissingTexts(store);
    EXPECT_STREQ(store.narrow(config::kMsgJvmNotStarted), "The JVM could not be started.");
    // kMsgNoJvm was never set, so it receives its built-in text, whose lines are joined with CRLF.
    EXPECT_STREQ(store.narrow(config::kMsgNoJvm),
                 "No suitable Java could be found on this computer:\r\nThis application needs a Java runtime.\r\n"
                 "Please install it.");
    EXPECT_STREQ(store.narrow(config::kMsgMainClassNotFound), "Eigene Klasse fehlt.");
    EXPECT_EQ(std::u16string(store.wide(config::kWideTitle)), u"Acme");
    // Wide texts keep their %JAVA_PATH% and %REASON% placeholders unexpanded in the store.
    EXPECT_EQ(std::u16string(store.wide(config::kWideJavaRefused)),
              u"This Java cannot run this application:\n%JAVA_PATH%\n\n%REASON%");
    // Every text the launcher shows has one.
    for (MessageId id = config::kErrorTitle; id <= config::kMsgMainMethodNotFound; ++id)
        EXPECT_NE(store.narrow(id)[0], '\0') << id;
    // The loops treat both ranges of ids as contiguous, so every id between the first and last of
    // each range must have non-empty text.
    for (MessageId id = config::kWideDownloadText; id <= config::kWideLauncherFolderUnusable; ++id)
        EXPECT_NE(store.wide(id)[0], u'\0') << id;
}

// zoneOfMark reads the ZoneId of the [ZoneTransfer] section from a text of the given length and
// returns -1 when it finds none. Section and key match without regard to case, spaces around '='
// are allowed, and a later section is found after another. An empty value, trailing letters or a
// leading byte-order mark give -1.
TEST(ZoneMark, TheZoneOfTheTransferSection) {
    struct Case {
        const char* text;
        int zone;
    };
    const Case cases[] = {
        {"[ZoneTransfer]\r\nZoneId=3\r\n", 3},
        {"[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.com/\r\nHostUrl=https://example.com/a.exe\r\n", 3},
        {"[zonetransfer]\nzoneid = 4", 4},
        {"\xEF\xBB\xBF[ZoneTransfer]\r\nZoneId=3\r\n", -1},
        {"[Other]\r\nZoneId=3\r\n[ZoneTransfer]\r\nZoneId=1\r\n", 1},
        {"[ZoneTransfer]\r\nZoneId=\r\n", -1},
        {"[ZoneTransfer]\r\nZoneId=3x\r\n", -1},
        {"ZoneId=3\r\n", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(zoneOfMark(c.text, std::strlen(c.text)), c.zone) << c.text;
    // Zones 3 and 4 count as downloads; zone 2 does not.
    EXPECT_FALSE(isDownloadZone(2));
    EXPECT_TRUE(isDownloadZone(3));
    EXPECT_TRUE(isDownloadZone(4));
}
