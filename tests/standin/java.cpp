// Stand-in java.exe (and javaw.exe) for tests: no Java runtime exists on the
// build machines. Beside the program:
//   standin-output.bin  bytes written to standard error as they are
//                       (missing: nothing is written)
//   standin-hang        present: never exit after writing
//   standin-runs.log    one line per start: the command line
#include <windows.h>

#include "StandinFiles.h"

int main() {
    const std::string here = directoryOf(nullptr);
    appendLine(here + "standin-runs.log", GetCommandLineA());
    HANDLE output = CreateFileA((here + "standin-output.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD got = 0;
        HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            DWORD written = 0;
            WriteFile(error, buffer, got, &written, nullptr);
        }
        CloseHandle(output);
    }
    if (GetFileAttributesA((here + "standin-hang").c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(INFINITE);
    return 0;
}
