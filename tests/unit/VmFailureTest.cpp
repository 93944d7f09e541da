// The texts that say why a start failed after the VM was found.
#include <gtest/gtest.h>

#include <string>

#include "common/VmFailure.h"

// jniResultText names each JNI result it knows, with the code in brackets and a reason; a code it
// does not know, such as -9, gets only "JNI error" and the number.
TEST(VmFailure, JniResultsByName) {
    EXPECT_STREQ(jniResultText(-4).c_str(), "JNI_ENOMEM (-4): not enough memory");
    EXPECT_STREQ(jniResultText(-6).c_str(), "JNI_EINVAL (-6): invalid arguments");
    EXPECT_STREQ(jniResultText(-9).c_str(), "JNI error -9");
}

TEST(VmFailure, TheLastHeapOptionIsTheOneInForce) {
    // "-Dx=-Xmx9g" contains -Xmx without starting with it, and -Xms is a different option, so only
    // "-Xmx1g" and "-Xmx2g" count, and the later one wins.
    const char* options[] = {"-Xmx1g", "-Dx=-Xmx9g", "-Xms64m", "-Xmx2g"};
    EXPECT_STREQ(maximumHeapOption(options, 4), "-Xmx2g");
    // The two options from the second one on are "-Dx=-Xmx9g" and "-Xms64m"; neither begins with
    // -Xmx, so the result is null.
    EXPECT_EQ(maximumHeapOption(options + 1, 2), nullptr);
}

// The detail keeps the VM's last lines, with line ends as a message box
// shows them, and says when earlier ones were left out.
TEST(VmFailure, DetailShowsTheLastLinesTheVmPrinted) {
    // result is a JNI code, or the exit code when exited is true; heap appears only in the ENOMEM
    // text, not after EINVAL; output's bare \n become \r\n and trailing blank lines are dropped.
    struct Case {
        int result;
        bool exited;
        const char* heap;
        std::string output;
        std::string detail;
    } cases[] = {
        {-4, false, "-Xmx3g", "", "JNI_CreateJavaVM: JNI_ENOMEM (-4): not enough memory for -Xmx3g"},
        {-6, false, "-Xmx3g", "Unrecognized VM option 'X'\n",
         "JNI_CreateJavaVM: JNI_EINVAL (-6): invalid arguments\r\nUnrecognized VM option 'X'"},
        {1, true, nullptr, "Error occurred during initialization of VM\r\nCould not reserve enough space\r\n\r\n",
         "The VM ended during its start: exit code 1\r\nError occurred during initialization of VM\r\n"
         "Could not reserve enough space"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(vmStartFailureDetail(c.result, c.exited, c.heap, c.output.c_str()).c_str(), c.detail.c_str());

    std::string many;
    for (int line = 1; line <= 20; ++line) many += "line " + std::to_string(line) + "\n";
    const std::string detail = vmStartFailureDetail(-1, false, nullptr, many.c_str()).c_str();
    EXPECT_EQ(detail.find("line 5\r\n"), std::string::npos) << detail;
    EXPECT_NE(detail.find("\r\n...\r\nline 6\r\n"), std::string::npos) << detail;
    EXPECT_EQ(detail.substr(detail.size() - 7), "line 20");
}

TEST(VmFailure, ExceptionSummaryKeepsTheFirstStackLines) {
    std::u16string account = u"java.lang.IllegalStateException: failed\n";
    // Twelve frames, named a.B.ca to a.B.cl from 'a' + frame.
    for (int frame = 0; frame < 12; ++frame) account += u"\tat a.B.c" + std::u16string(1, u'a' + frame) + u"(B.java)\n";
    const WideText summary = exceptionSummary(account.c_str());
    // The header is 39 characters plus its \n, hence the 40-character prefix checked below.
    const std::u16string text(summary.c_str());
    EXPECT_EQ(text.substr(0, 40), u"java.lang.IllegalStateException: failed\n");
    EXPECT_NE(text.find(u"a.B.ch("), std::u16string::npos);  // the eighth frame
    EXPECT_EQ(text.find(u"a.B.ci("), std::u16string::npos);  // the ninth is left out
    EXPECT_EQ(text.substr(text.size() - 5), u"\n\t...");

    // A single frame is kept whole, its last line end is dropped and no "..." is added.
    const WideText whole = exceptionSummary(u"java.lang.Error\n\tat a.B.c(B.java)\n");
    EXPECT_EQ(std::u16string(whole.c_str()), u"java.lang.Error\n\tat a.B.c(B.java)");
}
