// Lays out stand-in VM homes and JavaSoft registrations for tests of the VM
// search, and resets the registry and configuration around each test.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "common/ConfigFormat.h"
#include "windows/config/Configuration.h"
#include "windows/javavm/VersionCache.h"
#include "windows/javavm/JvmRegistry.h"
#include "windows/javavm/JvmValidation.h"

namespace vmfixture {

// Lower-cases ASCII letters only, which is enough to compare Windows paths case-insensitively
// below.
inline std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing file fails to open, getline fails at once and the count is 0; runs() and
// libraryLoaded() rely on this when nothing was logged.
inline int countLines(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// The search for '\' starts at index 3, past the one in a drive root such as "C:\", so no attempt
// is made to create the drive itself; every prefix ending before a later '\' is created, then the
// whole path, and failures such as "already exists" are ignored.
inline void makeDirectories(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

// Depth first: a directory is removed only once its entries are gone, and any failure is ignored,
// so files still held open stay behind.
inline void removeTree(const std::string& path) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path + "\\" + name);
            else
                DeleteFileA((path + "\\" + name).c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

// Ends the running programs started from below `root` and returns how many
// there were (a stand-in told to hang would hold inherited handles such as
// the test's own output).
inline int endProcessesBelow(const std::string& root) {
    // Takes a snapshot of every process on the system; each one is checked below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    int ended = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        // Processes that cannot be opened with these rights are skipped.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (!process) continue;
        char image[MAX_PATH];
        DWORD length = sizeof image;
        // A zero wait that times out means the process still runs; rfind at position 0 is a prefix
        // test on the lower-cased image path.
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && QueryFullProcessImageNameA(process, 0, image, &length) &&
            lower(std::string(image, length)).rfind(lower(root), 0) == 0) {
            TerminateProcess(process, 1);
            ++ended;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return ended;
}

inline void setRegistryString(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY opened = nullptr;
    // Creates the key if it is missing; with a null name only the key is created.
    RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
    // The size counts the terminating zero, as REG_SZ data carries it.
    if (name) RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
}

// One stand-in VM home: bin\java.exe (or jre\bin\java.exe for a JDK) that
// prints the given output, with its VM library where asked.
struct VmHome {
    std::string home;       // the home directory
    std::string binary;     // directory holding java.exe
    std::string javaExe() const { return binary + "\\java.exe"; }
    // java.exe's path lower-cased, for comparison with paths that differ only in case.
    std::string normalised() const { return lower(javaExe()); }
    // The number of lines in standin-runs.log beside java.exe; 0 when the file was never written.
    int runs() const { return countLines(binary + "\\standin-runs.log"); }
    bool libraryLoaded() const { return countLines(libraryLog) > 0; }
    // Empty when makeVm made no library, which makes libraryLoaded() false.
    std::string libraryLog;
};

class Fixture : public ::testing::Test {
protected:
    // The process id and test name keep concurrent test programs and tests apart; leftovers from
    // an earlier run are removed first, and configure({}) installs an empty configuration so each
    // test starts with no entries.
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root_ = std::string(temp) + "qvm" + std::to_string(GetCurrentProcessId()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        removeTree(root_);
        makeDirectories(root_);
        resetRegistry();
        configure({});
    }
    void TearDown() override {
        endProcessesBelow(root_);
        resetRegistry();
        removeTree(root_);
        // Clears the home variables that a test may have set, so they do not reach the next test.
        SetEnvironmentVariableA("QUARN_JAVA_HOME", nullptr);
        SetEnvironmentVariableA("OSTRALINE_JAVA_HOME", nullptr);
        SetEnvironmentVariableA("JAVA_HOME", nullptr);
        SetEnvironmentVariableA("JDK_HOME", nullptr);
    }

    static void resetRegistry() {
        // Deletes the whole JavaSoft key under HKEY_LOCAL_MACHINE; failures, such as missing
        // rights, are ignored.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft");
        RegDeleteTreeA(HKEY_CURRENT_USER, kVersionCacheKey);
        RegDeleteTreeA(HKEY_CURRENT_USER, kLocatedJvmsKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kLocatedJvmsKey);
    }

    // Narrow configuration entries for the code under test.
    static void configure(std::initializer_list<std::pair<MessageId, const char*>> entries) {
        ConfigStore store;
        for (const auto& entry : entries) store.setNarrow(entry.first, NarrowText(entry.second));
        installConfiguration(std::move(store));
    }

    enum Layout { Jre, Jdk };
    // A VM home below the scratch directory. `library` names the bin
    // subdirectory that gets jvm.dll ("" for none); `javaw` adds javaw.exe.
    VmHome makeVm(const std::string& name, const std::string& version, Layout layout = Jre,
                  const std::string& library = "client", bool javaw = false, bool exportsCreate = true) {
        VmHome vm;
        vm.home = root_ + "\\" + name;
        // A JDK keeps java.exe in jre\bin below its home.
        vm.binary = vm.home + (layout == Jdk ? "\\jre\\bin" : "\\bin");
        makeDirectories(vm.binary);
        copy("java.exe", vm.javaExe());
        if (javaw) copy("java.exe", vm.binary + "\\javaw.exe");
        // An empty version writes no standin-output.bin.
        if (!version.empty()) setOutput(vm, "java version \"" + version + "\"\r\nJava(TM) Runtime\r\n");
        if (!library.empty()) {
            makeDirectories(vm.binary + "\\" + library);
            copy(exportsCreate ? "jvm.dll" : "jvm-noexport.dll", vm.binary + "\\" + library + "\\jvm.dll");
            vm.libraryLog = vm.binary + "\\" + library + "\\jvm-loaded.log";
        }
        return vm;
    }

    static void setOutput(const VmHome& vm, const std::string& bytes) {
        writeFile(vm.binary + "\\standin-output.bin", bytes);
    }

    // Registers a home under a JavaSoft base key such as
    // "Java Runtime Environment" with the given version name.
    static void registerVm(const std::string& base, const std::string& versionName, const std::string& home) {
        // Writes JavaHome under SOFTWARE\JavaSoft\<base>\<versionName>.
        setRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\" + base + "\\" + versionName, "JavaHome", home);
    }
    static void setCurrentVersion(const std::string& base, const std::string& versionName) {
        setRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\" + base, "CurrentVersion", versionName);
    }

    static void copy(const char* standin, const std::string& to) {
        // ASSERT_TRUE in this void helper records the failure and returns only from copy, so
        // makeVm carries on after a failed copy.
        ASSERT_TRUE(CopyFileA((std::string(QUARN_STANDIN_DIR) + "\\" + standin).c_str(), to.c_str(), FALSE))
            << "cannot copy the stand-in " << standin;
    }

    // The scratch directory for this test; every VM home is made below it.
    std::string root_;
};

}  // namespace vmfixture
