// The wait for the application's window: the bar's steps, the end of the
// wait after 600 polls, and the watcher's message when no window shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/WindowWait.h"

namespace {

std::vector<int> stepsOver(int32_t position, int32_t maximum, int polls) {
    WindowWait wait(position, maximum);
    std::vector<int> steps;
    for (int i = 0; i < polls; ++i)
        if (wait.poll()) steps.push_back(wait.position());
    return steps;
}

TEST(WindowWait, BarStepsStopTenBelowTheEnd) {
    EXPECT_EQ(stepsOver(0, 80, 25), (std::vector<int>{20, 40, 60, 70, 70}));
    EXPECT_EQ(stepsOver(100, 150, 20), (std::vector<int>{120, 140, 140, 140}));
    EXPECT_EQ(stepsOver(0, 80, 4), std::vector<int>{}) << "the first step comes on the fifth poll";
}

TEST(WindowWait, GivenUpAfter600PollsExactly) {
    WindowWait wait(0, 80);
    for (int i = 0; i < 599; ++i) wait.poll();
    EXPECT_FALSE(wait.expired());
    wait.poll();
    EXPECT_TRUE(wait.expired());
    EXPECT_EQ(wait.polls(), WindowWait::kMaxPolls);
}

struct ProbeRun {
    DWORD exitCode = 0;
    std::string output;
};

// Runs the watcher probe (beside this test program) and collects what it
// writes to standard output and error.
ProbeRun runProbe(const char* mode) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string program(self);
    program = program.substr(0, program.rfind('\\') + 1) + "watcher_probe.exe";
    std::string line = "\"" + program + "\" " + mode;

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    ProbeRun result;
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        result.exitCode = 0xFFFFFFFF;
        return result;
    }
    CloseHandle(writeEnd);
    // Under Wine the pipe may stay open a while after the probe ended: read
    // what is there until the probe has ended and nothing is left.
    const DWORD start = GetTickCount();
    for (;;) {
        const bool ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) {
            char buffer[512];
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) break;
            result.output.append(buffer, got);
        } else if (ended || GetTickCount() - start > 30000) {
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    return result;
}

TEST(WindowWatcher, NoApplicationWindowEndsWithMessage20014) {
    const ProbeRun run = runProbe("alone");
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.output, "The VM did not start.\r\n");
}

TEST(WindowWatcher, ASecondWindowHidesTheProgressDialog) {
    const ProbeRun run = runProbe("with-window");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output, "progress dialog hidden, bar at 0\r\n");
}

}  // namespace
