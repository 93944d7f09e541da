// Test driver for launchers under Wine.
//
//   qtool run [options] -- PROGRAM [ARG...]
//     Starts PROGRAM, watches the visible top-level windows of its process,
//     answers message boxes, acts on the progress dialog, and prints one
//     JSON object: exit code, standard output and error, and every window
//     seen with its controls.
//     --command-line TEXT  the exact command line (default: quoted PROGRAM
//                          and the ARGs joined with blanks)
//     --cwd DIR            working directory of the program
//     --boxes ok|leave     press OK in message boxes (default) or leave them
//     --progress ACTION    once the progress dialog shows: none (default),
//                          enter, escape, close, cancel
//     --progress-delay MS  act on the progress dialog only MS after it showed
//     --progress-when FILE=TEXT  act on the progress dialog only once FILE
//                          holds TEXT
//     --after-box ACTION   the same action, but only once a message box has
//                          been seen (the box is left open)
//     --choice ACTION      acts on the choice dialog (repeatable, in order):
//                          download, locate, cancel, escape, enter, close;
//                          each once the dialog has stood alone (no open-file
//                          dialog, no message box) for a second
//     --open-file VALUE    answers the next open-file dialog (repeatable):
//                          types VALUE into its file-name field and presses
//                          Open, or presses Cancel for the value "cancel";
//                          "nav:FOLDER" browses to FOLDER the same way and
//                          leaves the next answer to the same dialog
//     --timeout MS         end the program after MS (default 20000)
//     --env NAME=VALUE     set an environment variable for the program
//     --stdin TEXT         the program's standard input holds TEXT and ends
//     --console-input yes  the program's standard input is a console of its own,
//                          as when a user types the command
//     --snapshot-temp      when the first message box shows (or the program
//                          ends without one), list the payload directories
//                          (qrn*.tmp_dir*) in the temporary directory, with
//                          each file's size and CRC-32
//   Every window is reported with its controls (a progress bar with its
//   position and upper bound); "progressTrail" lists the positions the
//   progress bar took, "progressHidden" tells whether the progress dialog
//   was hidden while the program ran on.
//   qtool reg-get KEY VALUE        HKCU value as JSON
//   qtool reg-set KEY VALUE TEXT   HKCU REG_SZ value
//   qtool reg-delete KEY           HKCU key and everything below it
//   (a KEY that starts with HKLM\ is below HKEY_LOCAL_MACHINE instead)
//   qtool version-info FILE        the file's version information as Windows
//                                  reads it for its properties, as JSON
//   qtool icon FILE SIZE           the file's first icon as the shell picks
//                                  it for SIZE x SIZE pixels: its size and
//                                  the colour of its centre pixel, as JSON
//   qtool code-page                the ANSI code page Wine gave this process
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "QuoteArgument.h"

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

// JSON string from UTF-8 text.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON string that keeps raw bytes: each byte becomes one code point
// U+0000..U+00FF, so the reader recovers them with latin-1.
std::string jsonBytes(const std::string& bytes) {
    std::wstring units;
    for (unsigned char c : bytes) units += static_cast<wchar_t>(c);
    return jsonText(utf8(units));
}

std::wstring windowText(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

std::wstring className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

struct Control {
    int id;
    std::wstring cls;
    std::wstring text;
    LONG style;
    bool visible;
    bool enabled;
    int position;  // progress bars only
    int maximum;
    RECT rect;     // in the client area of the window
};

bool isProgressBar(HWND window) { return _wcsicmp(className(window).c_str(), L"msctls_progress32") == 0; }

// PBM_GETPOS and PBM_GETRANGE carry no pointers, so they work across
// processes.
int progressPosition(HWND bar) { return static_cast<int>(SendMessageW(bar, WM_USER + 8, 0, 0)); }
int progressMaximum(HWND bar) { return static_cast<int>(SendMessageW(bar, WM_USER + 7, FALSE, 0)); }

// The position, unless the bar went away while it was asked (a plain send
// to a destroyed window answers 0, which is no position).
bool readPosition(HWND bar, int& position) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(bar, WM_USER + 8, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer)) return false;
    position = static_cast<int>(answer);
    return true;
}

BOOL CALLBACK collectControl(HWND child, LPARAM parameter) {
    auto* controls = reinterpret_cast<std::vector<Control>*>(parameter);
    const bool bar = isProgressBar(child);
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    controls->push_back({static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), className(child),
                         windowText(child), GetWindowLongW(child, GWL_STYLE), IsWindowVisible(child) != FALSE,
                         IsWindowEnabled(child) != FALSE, bar ? progressPosition(child) : 0,
                         bar ? progressMaximum(child) : 0, rect});
    return TRUE;
}

std::vector<Control> controlsOf(HWND window) {
    std::vector<Control> controls;
    EnumChildWindows(window, collectControl, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

struct Search {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) search->windows.push_back(window);
    return TRUE;
}

bool isProgressDialog(HWND window) { return _wcsicmp(className(window).c_str(), L"MyDlgClass") == 0; }

// The open-file dialog has its file-name field.
bool isOpenFileDialog(HWND window) { return className(window) == L"#32770" && GetDlgItem(window, 1148); }

bool isChoiceDialog(HWND window) { return className(window) == L"#32770" && GetDlgItem(window, 1005); }

bool isMessageBox(HWND window) {
    return className(window) == L"#32770" && !isChoiceDialog(window) && !isOpenFileDialog(window);
}

void act(HWND dialog, const std::string& action) {
    if (action == "escape" || action == "enter") {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
        HWND target = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : dialog;
        WPARAM key = action == "escape" ? VK_ESCAPE : VK_RETURN;
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    } else if (action == "close") {
        // What the close box sends once the system menu command is taken;
        // posted directly because a dialog under a modal box is disabled.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    } else if (action == "cancel" || action == "download" || action == "locate") {
        const int id = action == "cancel" ? IDCANCEL : action == "download" ? 1004 : 1005;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
}

// qtool's own texts are UTF-8 (its arguments come from the wide command
// line); the system gets them in UTF-16.
std::wstring widen(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(units > 0 ? units - 1 : 0, L'\0');
    if (units > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], units);
    return wide;
}

// Types a path into the open-file dialog and presses Open, or cancels it.
bool isNavigation(const std::string& value) { return value.rfind("nav:", 0) == 0; }

void answerOpenFile(HWND dialog, const std::string& value) {
    if (value == "cancel") {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    const std::string typed = isNavigation(value) ? value.substr(4) : value;
    const std::wstring path = widen(typed);
    SendMessageW(GetDlgItem(dialog, 1148), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// Collects one of the program's output pipes on its own thread.
struct PipeReader {
    HANDLE pipe;
    std::string text;
    CRITICAL_SECTION lock;
    HANDLE thread;

    explicit PipeReader(HANDLE readEnd) : pipe(readEnd) {
        InitializeCriticalSection(&lock);
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    static DWORD WINAPI run(void* self) {
        auto* reader = static_cast<PipeReader*>(self);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            EnterCriticalSection(&reader->lock);
            reader->text.append(buffer, got);
            LeaveCriticalSection(&reader->lock);
        }
        return 0;
    }
    // What arrived; waits a little for the rest once the program has ended.
    std::string finish() {
        WaitForSingleObject(thread, 3000);
        EnterCriticalSection(&lock);
        std::string copy = text;
        LeaveCriticalSection(&lock);
        return copy;
    }
};

std::string describeWindow(HWND window, const char* kind) {
    std::string json = "{\"kind\":" + jsonText(kind) + ",\"class\":" + jsonText(utf8(className(window))) +
                       ",\"title\":" + jsonText(utf8(windowText(window)));
    HWND owner = GetWindow(window, GW_OWNER);
    json += ",\"owned\":" + std::string(owner ? "true" : "false");
    if (owner) json += ",\"ownerClass\":" + jsonText(utf8(className(owner)));
    RECT rect = {};
    GetWindowRect(window, &rect);
    char geometry[96];
    std::snprintf(geometry, sizeof geometry, ",\"rect\":[%ld,%ld,%ld,%ld]", rect.left, rect.top,
                  rect.right, rect.bottom);
    json += geometry;
    json += ",\"controls\":[";
    bool first = true;
    for (const Control& c : controlsOf(window)) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers,
                      "{\"id\":%d,\"style\":%ld,\"position\":%d,\"maximum\":%d,\"rect\":[%ld,%ld,%ld,%ld],", c.id,
                      c.style, c.position, c.maximum, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        json += (first ? "" : ",") + std::string(numbers) + "\"class\":" + jsonText(utf8(c.cls)) +
                ",\"text\":" + jsonText(utf8(c.text)) + ",\"visible\":" + (c.visible ? "true" : "false") +
                ",\"enabled\":" + (c.enabled ? "true" : "false") + "}";
        first = false;
    }
    return json + "]}";
}

uint32_t crc32Of(const std::string& path, uint64_t& size) {
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t crc = 0xFFFFFFFFu;
    size = 0;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    unsigned char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        for (DWORD b = 0; b < got; ++b) crc = table[(crc ^ buffer[b]) & 0xFF] ^ (crc >> 8);
        size += got;
    }
    CloseHandle(file);
    return crc ^ 0xFFFFFFFFu;
}

// The payload directories in the temporary directory, as JSON.
std::string payloadDirectories() {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    std::string json = "{\"tempPath\":" + jsonBytes(temp) + ",\"directories\":[";
    WIN32_FIND_DATAA dir;
    HANDLE dirs = FindFirstFileA((std::string(temp) + "qrn*.tmp_dir*").c_str(), &dir);
    bool firstDir = true;
    if (dirs != INVALID_HANDLE_VALUE) {
        do {
            if (!(dir.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            std::string base = std::string(temp) + dir.cFileName;
            json += (firstDir ? "" : ",") + std::string("{\"name\":") + jsonBytes(dir.cFileName) + ",\"files\":[";
            firstDir = false;
            WIN32_FIND_DATAA file;
            HANDLE files = FindFirstFileA((base + "\\*").c_str(), &file);
            bool firstFile = true;
            if (files != INVALID_HANDLE_VALUE) {
                do {
                    if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                    uint64_t size = 0;
                    uint32_t crc = crc32Of(base + "\\" + file.cFileName, size);
                    json += (firstFile ? "" : ",") + std::string("{\"name\":") + jsonBytes(file.cFileName) +
                            ",\"size\":" + std::to_string(size) + ",\"crc32\":" + std::to_string(crc) + "}";
                    firstFile = false;
                } while (FindNextFileA(files, &file));
                FindClose(files);
            }
            json += "]}";
        } while (FindNextFileA(dirs, &dir));
        FindClose(dirs);
    }
    return json + "]}";
}

// True when no condition is given, or FILE (before '=') holds TEXT.
bool fileHolds(const std::string& condition) {
    if (condition.empty()) return true;
    const size_t equals = condition.find('=');
    if (equals == std::string::npos) return true;
    HANDLE file = CreateFileA(condition.substr(0, equals).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content.find(condition.substr(equals + 1)) != std::string::npos;
}

int run(int argc, char** argv) {
    std::string commandLine, cwd, boxes = "ok", progressAction = "none", afterBox = "none";
    std::string input;
    bool haveInput = false;
    bool consoleInput = false;
    DWORD timeout = 20000;
    bool snapshotTemp = false;
    DWORD progressDelay = 0;
    std::string progressWhen;
    DWORD progressSeenAt = 0;
    std::vector<std::string> environment;
    std::vector<std::string> choiceActions, openFileAnswers;
    size_t choiceDone = 0, openFileDone = 0;
    DWORD busySince = 0;  // last time the choice dialog did not stand alone
    std::map<HWND, DWORD> openFileSeenAt;
    std::vector<int> progressTrail;
    HWND progressWindow = nullptr;
    bool progressHidden = false;
    int i = 0;
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "--snapshot-temp") {
            snapshotTemp = true;
            continue;
        }
        if (i + 1 >= argc) return 2;
        std::string value = argv[++i];
        if (option == "--command-line") commandLine = value;
        else if (option == "--cwd") cwd = value;
        else if (option == "--boxes") boxes = value;
        else if (option == "--progress") progressAction = value;
        else if (option == "--after-box") afterBox = value;
        else if (option == "--timeout") timeout = static_cast<DWORD>(std::atol(value.c_str()));
        else if (option == "--env") environment.push_back(value);
        else if (option == "--stdin") input = value, haveInput = true;
        else if (option == "--console-input") consoleInput = value == "yes";
        else if (option == "--progress-delay") progressDelay = static_cast<DWORD>(std::atol(value.c_str()));
        else if (option == "--progress-when") progressWhen = value;
        else if (option == "--choice") choiceActions.push_back(value);
        else if (option == "--open-file") openFileAnswers.push_back(value);
        else return 2;
    }
    if (i >= argc) return 2;
    std::string program = argv[i];
    if (commandLine.empty()) {
        commandLine = quoteArgument(program);
        for (int a = i + 1; a < argc; ++a) commandLine += " " + std::string(argv[a]);
    }

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE inRead = GetStdHandle(STD_INPUT_HANDLE), inWrite = nullptr;
    if (consoleInput) {
        // An interactive console, as when a user types the command: qtool's
        // own (which Wine may have half given it) is replaced by a new one.
        FreeConsole();
        AllocConsole();
        inRead = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    } else if (haveInput) {
        // The text is small: it fits the pipe's buffer before the program runs.
        CreatePipe(&inRead, &inWrite, &inherit, 0);
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        CloseHandle(inWrite);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process = {};
    std::wstring line = widen(commandLine);
    for (const std::string& setting : environment) {
        size_t equals = setting.find('=');
        if (equals != std::string::npos)
            SetEnvironmentVariableW(widen(setting.substr(0, equals)).c_str(), widen(setting.substr(equals + 1)).c_str());
    }
    const std::wstring wideCwd = widen(cwd);
    if (!CreateProcessW(widen(program).c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                        cwd.empty() ? nullptr : wideCwd.c_str(), &startup, &process)) {
        std::printf("{\"error\":\"cannot start program (%lu)\"}\n", GetLastError());
        return 1;
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (haveInput) CloseHandle(inRead);
    PipeReader outReader(outRead);
    PipeReader errReader(errRead);

    std::map<HWND, size_t> reportIndex;
    std::map<HWND, size_t> controlCount;
    std::vector<HWND> pendingBoxes;
    std::vector<std::string> reports;
    bool progressDone = progressAction == "none";
    bool afterBoxDone = afterBox == "none";
    bool sawBox = false;
    bool timedOut = false;
    std::string snapshot = "null";
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > timeout) {
            timedOut = true;
            TerminateProcess(process.hProcess, 259);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
        Search search{process.dwProcessId, {}};
        EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
        HWND progress = nullptr;
        HWND choice = nullptr;
        std::vector<HWND> newBoxes;
        bool choiceAlone = true;
        for (HWND window : search.windows) {
            const bool box = isMessageBox(window);
            const bool progressDialog = isProgressDialog(window);
            if (progressDialog) progress = progressWindow = window;
            if (isChoiceDialog(window)) choice = window;
            if (box) choiceAlone = false;
            if (isOpenFileDialog(window)) {
                choiceAlone = false;
                const DWORD now = GetTickCount();
                auto seen = openFileSeenAt.emplace(window, now).first;
                // Answered once it has had a moment to fill itself in.
                if (seen->second && now - seen->second >= 300 && openFileDone < openFileAnswers.size()) {
                    const std::string& answer = openFileAnswers[openFileDone++];
                    answerOpenFile(window, answer);
                    // After browsing, the same dialog takes the next answer.
                    seen->second = isNavigation(answer) ? GetTickCount() : 0;
                }
            }
            const char* kind = box ? "messagebox" : progressDialog ? "progress"
                               : isChoiceDialog(window) ? "choice" : isOpenFileDialog(window) ? "openfile" : "window";
            // Each window is reported as it was last seen whole, so texts
            // set after it appeared are not missed, while a window that is
            // being torn down (losing its controls) does not count.
            const size_t controls = controlsOf(window).size();
            const std::string report = describeWindow(window, kind);
            auto known = reportIndex.find(window);
            // A bar that answers 0 for its upper bound belongs to a dialog
            // being torn down, and a window hidden while it was read shows
            // every control hidden: its last whole report stands.
            const bool dying = (progressDialog && progressMaximum(GetDlgItem(window, 1001)) == 0) ||
                               !IsWindowVisible(window);
            if (known != reportIndex.end()) {
                if (controls >= controlCount[window] && !dying) {
                    reports[known->second] = report;
                    controlCount[window] = controls;
                }
                continue;
            }
            controlCount[window] = controls;
            reportIndex[window] = reports.size();
            reports.push_back(report);
            if (box) newBoxes.push_back(window);
        }
        // Boxes are answered one poll after they appeared, once every other
        // window of the process has been read whole.
        for (HWND box : pendingBoxes)
            if (boxes == "ok") PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        pendingBoxes = newBoxes;
        if (!newBoxes.empty()) {
            if (!sawBox && snapshotTemp) snapshot = payloadDirectories();
            sawBox = true;
        }
        int position = 0;
        if (progress && progressMaximum(GetDlgItem(progress, 1001)) != 0 &&
            readPosition(GetDlgItem(progress, 1001), position)) {
            if (progressTrail.empty() || progressTrail.back() != position) progressTrail.push_back(position);
        } else if (progressWindow && IsWindow(progressWindow) && !IsWindowVisible(progressWindow)) {
            progressHidden = true;
        }
        if (!choice || !choiceAlone) busySince = GetTickCount();
        if (choice && choiceDone < choiceActions.size() && GetTickCount() - busySince >= 1000) {
            act(choice, choiceActions[choiceDone++]);
            busySince = GetTickCount();
        }
        if (progress && !progressSeenAt) progressSeenAt = GetTickCount() | 1;
        if (progress && !progressDone && GetTickCount() - progressSeenAt >= progressDelay &&
            fileHolds(progressWhen)) {
            progressDone = true;
            act(progress, progressAction);
        }
        // The dialog the box was shown over: the launcher may already have
        // hidden it (a second window of the process) when the box is seen.
        if (progressWindow && IsWindow(progressWindow) && sawBox && !afterBoxDone) {
            afterBoxDone = true;
            act(progressWindow, afterBox);
        }
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (snapshotTemp && !sawBox) snapshot = payloadDirectories();
    const std::string out = outReader.finish();
    const std::string err = errReader.finish();

    std::string json = "{\"exitCode\":" + std::to_string(exitCode) +
                       ",\"timedOut\":" + (timedOut ? "true" : "false") + ",\"stdout\":" + jsonBytes(out) +
                       ",\"stderr\":" + jsonBytes(err) + ",\"tempSnapshot\":" + snapshot +
                       ",\"progressHidden\":" + (progressHidden ? "true" : "false") + ",\"progressTrail\":[";
    for (size_t p = 0; p < progressTrail.size(); ++p) json += (p ? "," : "") + std::to_string(progressTrail[p]);
    json += "],\"windows\":[";
    for (size_t r = 0; r < reports.size(); ++r) json += (r ? "," : "") + reports[r];
    json += "]}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

// A key path below HKEY_CURRENT_USER, or below HKEY_LOCAL_MACHINE when it
// starts with "HKLM\".
HKEY rootOf(const char*& keyPath) {
    if (std::strncmp(keyPath, "HKLM\\", 5) != 0) return HKEY_CURRENT_USER;
    keyPath += 5;
    return HKEY_LOCAL_MACHINE;
}

int regGet(const char* keyPath, const char* valueName) {
    HKEY key = nullptr;
    HKEY root = rootOf(keyPath);
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::printf("{\"exists\":false,\"keyExists\":false}\n");
        return 0;
    }
    DWORD type = 0, size = 0;
    LONG status = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key, valueName, nullptr, &type,
                                  reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        std::printf("{\"exists\":false,\"keyExists\":true}\n");
        return 0;
    }
    data.resize(size);
    // Wine reports a terminator for REG_SZ data that was written without one.
    if (type == REG_SZ && !data.empty() && data.back() == '\0') data.pop_back();
    std::string json = "{\"exists\":true,\"keyExists\":true,\"type\":" + std::to_string(type) + ",\"data\":" + jsonBytes(data) + "}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

int regSet(const char* keyPath, const char* valueName, const char* text) {
    HKEY key = nullptr;
    HKEY root = rootOf(keyPath);
    if (RegCreateKeyExA(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    LONG status = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
}

int regDelete(const char* keyPath) {
    HKEY root = rootOf(keyPath);
    // A key that a program of the previous test is still writing below
    // (a subkey made while the tree is being deleted) cannot be deleted at
    // that moment: tried again for a while, and a failure says why.
    LONG status = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 50; ++attempt) {
        status = RegDeleteTreeA(root, keyPath);
        if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return 0;
        Sleep(100);
    }
    std::fprintf(stderr, "qtool reg-delete %s: error %ld\n", keyPath, status);
    return 1;
}

int versionInfo(const char* path) {
    const std::wstring file(path, path + std::strlen(path));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        std::printf("{\"present\":false}\n");
        return 0;
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
        return 1;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  "{\"present\":true,\"fileVersion\":[%lu,%lu,%lu,%lu],\"productVersion\":[%lu,%lu,%lu,%lu],"
                  "\"fileType\":%lu,",
                  fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                  fixed->dwFileVersionLS & 0xFFFF, fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xFFFF,
                  fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xFFFF, fixed->dwFileType);
    std::string json = numbers;
    WORD* translation = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        length < 4)
        return 1;
    wchar_t table[32];
    swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    json += "\"translation\":[" + std::to_string(translation[0]) + "," + std::to_string(translation[1]) + "],\"strings\":{";
    bool first = true;
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        if (!VerQueryValueW(data.data(), (std::wstring(table) + name).c_str(), reinterpret_cast<void**>(&value),
                            &length))
            continue;
        json += std::string(first ? "" : ",") + jsonText(utf8(name)) + ":" + jsonText(utf8(value));
        first = false;
    }
    json += "}}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

int iconOf(const char* path, int size) {
    const std::wstring file(path, path + std::strlen(path));
    HICON icon = nullptr;
    UINT id = 0;
    if (PrivateExtractIconsW(file.c_str(), 0, size, size, &icon, &id, 1, 0) != 1 || !icon) {
        std::printf("{\"found\":false}\n");
        return 0;
    }
    ICONINFO info = {};
    GetIconInfo(icon, &info);
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<DWORD> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const DWORD centre = pixels.empty() ? 0 : pixels[(bitmap.bmHeight / 2) * bitmap.bmWidth + bitmap.bmWidth / 2];
    std::printf("{\"found\":true,\"width\":%ld,\"height\":%ld,\"centre\":\"#%06lx\"}\n", bitmap.bmWidth,
                bitmap.bmHeight, centre & 0xFFFFFF);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return 0;
}

}  // namespace

int main() {
    // Every argument in UTF-8, whatever the code page.
    int count = 0;
    wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int a = 0; a < count; ++a) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wideArguments[a], -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wideArguments[a], -1, &text[0], bytes, nullptr, nullptr);
        texts.push_back(text);
    }
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    const int argc = count;
    char** argv = pointers.data();
    if (argc < 2) return 2;
    std::string command = argv[1];
    if (command == "run") return run(argc - 2, argv + 2);
    if (command == "reg-get" && argc == 4) return regGet(argv[2], argv[3]);
    if (command == "reg-set" && argc == 5) return regSet(argv[2], argv[3], argv[4]);
    if (command == "reg-delete" && argc == 3) return regDelete(argv[2]);
    if (command == "version-info" && argc == 3) return versionInfo(argv[2]);
    if (command == "icon" && argc == 4) return iconOf(argv[2], std::atoi(argv[3]));
    if (command == "code-page" && argc == 2) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of qtool.cpp\n");
    return 2;
}
