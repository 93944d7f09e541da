#include "windows/javavm/JvmValidation.h"

#include <cstring>
#include <vector>

#include "common/ConfigFormat.h"
#include "common/Text.h"
#include "common/MessageText.h"
#include "common/PeHeader.h"
#include "common/VersionText.h"
#include "windows/config/Configuration.h"
#include "windows/javavm/VersionCache.h"
#include "windows/safety/LibraryLoading.h"
#include "windows/system/Handles.h"
#include "windows/system/Registry.h"
#include "windows/system/Trace.h"

namespace {

FARPROC boundCreateJavaVm = nullptr;

// Calls `visit` with each place of a VM library below a bin directory, in
// the order of the search, until it returns true.
template <typename Visit>
bool forEachLibraryPlace(const char* directory, Visit visit) {
    const char* subdirectories[] = {configString(config::kVmLibraryType), "hotspot", "client", "server",
                                    "classic"};
    for (const char* subdirectory : subdirectories) {
        if (!subdirectory[0]) continue;
        char path[kPathCapacity];
        copyText(path, sizeof path, directory);
        appendText(path, sizeof path, subdirectory);
        if (!appendText(path, sizeof path, "\\jvm.dll")) continue;
        if (visit(path)) return true;
    }
    return false;
}

HMODULE loadFromDirectory(const char* directory) {
    // The VM library needs the C runtime libraries that lie in the VM's
    // bin directory, beside java.exe.
    HMODULE library = nullptr;
    forEachLibraryPlace(directory, [&library, directory](const char* path) {
        return (library = loadVmLibraryFile(path, directory)) != nullptr;
    });
    return library;
}

// The processor a program or library is built for; 0 when the file is
// none.
uint16_t processorOf(const char* path) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return 0;
    unsigned char dosHeader[pe::kDosHeaderSize];
    unsigned char signature[pe::kSignatureAndMachineSize];
    DWORD got = 0;
    if (!ReadFile(file.get(), dosHeader, sizeof dosHeader, &got, nullptr)) return 0;
    const uint32_t offset = pe::signatureOffset(dosHeader, got);
    if (offset == 0 || SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset ||
        !ReadFile(file.get(), signature, sizeof signature, &got, nullptr))
        return 0;
    return pe::machineOf(signature, got);
}

// The directory of a java.exe or javaw.exe, with its trailing backslash.
bool executableDirectory(char (&out)[kPathCapacity], const char* javaExe) {
    const size_t length = std::strlen(javaExe);
    const size_t name = length >= 9 && _stricmp(javaExe + length - 9, "javaw.exe") == 0 ? 9 : 8;
    if (length < name) return false;
    copyText(out, sizeof out, javaExe);
    out[length - name] = '\0';
    return true;
}

// The first VM library present for a java.exe, in the order of
// loadVmLibrary; false when there is none.
bool firstPresentLibrary(const char* javaExe, char (&library)[kPathCapacity]) {
    char directory[kPathCapacity];
    if (!executableDirectory(directory, javaExe)) return false;
    auto present = [&library](const char* path) {
        if (!fileExists(path)) return false;
        copyText(library, sizeof library, path);
        return true;
    };
    if (forEachLibraryPlace(directory, present)) return true;
    char embedded[kPathCapacity];
    copyText(embedded, sizeof embedded, directory);
    if (!appendText(embedded, sizeof embedded, "../jre/bin/java.exe") || !executableDirectory(directory, embedded))
        return false;
    return forEachLibraryPlace(directory, present);
}

}  // namespace

bool javaExeInHome(char (&javaExe)[kPathCapacity], const char* home) {
    copyText(javaExe, sizeof javaExe, home);
    if (!appendText(javaExe, sizeof javaExe, "\\jre\\bin\\java.exe")) return false;
    if (fileExists(javaExe)) return true;
    copyText(javaExe, sizeof javaExe, home);
    return appendText(javaExe, sizeof javaExe, "\\bin\\java.exe");
}

bool runJavaVersion(const char* javaExe, char (&version)[kPathCapacity]) {
    // The program is named explicitly and quoted in the command line: an
    // unquoted path with a blank would start whatever program its first
    // word names.
    char commandLine[kPathCapacity];
    copyText(commandLine, sizeof commandLine, "\"");
    appendText(commandLine, sizeof commandLine, javaExe);
    if (!appendText(commandLine, sizeof commandLine, "\" -version")) return false;

    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE inheritableRead = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&inheritableRead, &writeEnd, &inheritable, 0)) return false;
    FileHandle write(writeEnd);
    HANDLE readEnd = nullptr;
    const BOOL duplicated = DuplicateHandle(GetCurrentProcess(), inheritableRead, GetCurrentProcess(), &readEnd,
                                            0, FALSE, DUPLICATE_SAME_ACCESS);
    CloseHandle(inheritableRead);
    if (!duplicated) return false;
    FileHandle read(readEnd);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdError = write.get();
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(javaExe, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &child))
        return false;
    CloseHandle(child.hThread);
    FileHandle process(child.hProcess);
    // Only the child holds the write end now: its exit ends the reads.
    write.reset();

    // A child given up on is ended: left running, it would keep the
    // launcher's inherited handles and its share of the machine.
    auto giveUp = [&process] {
        if (WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 1000);
        }
        return false;
    };

    char output[8192];
    DWORD collected = 0;
    const DWORD deadline = GetTickCount() + kJavaVersionTimeoutMs;
    for (;;) {
        // Bounded wait: a child that hangs without a version line must not
        // hold the launch forever.
        DWORD available = 0;
        while (PeekNamedPipe(read.get(), nullptr, 0, nullptr, &available, nullptr) && available == 0) {
            if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 &&
                PeekNamedPipe(read.get(), nullptr, 0, nullptr, &available, nullptr) && available == 0)
                return false;
            if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return giveUp();
            Sleep(5);
        }
        DWORD got = 0;
        if (!ReadFile(read.get(), output + collected, sizeof output - collected, &got, nullptr) || got == 0)
            return giveUp();
        collected += got;
        if (parseVersionOutput(output, collected, version, sizeof version)) return true;
        if (collected == sizeof output) return giveUp();
    }
}

namespace {

const char* refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::None: return "accepted";
    case Refusal::Missing: return "refused: no such file";
    case Refusal::OtherProcessor: return "refused: built for another processor";
    case Refusal::NoVersion: return "refused: printed no version";
    case Refusal::Version: return "refused: version out of range";
    case Refusal::NoJavaw: return "refused: no javaw.exe";
    }
    return "";
}

}  // namespace

Refusal processorRefusal(const char* javaExe) {
    char library[kPathCapacity];
    const uint16_t exeProcessor = processorOf(javaExe);
    const uint16_t libraryProcessor = firstPresentLibrary(javaExe, library) ? processorOf(library) : pe::kOwnMachine;
    if (exeProcessor == 0 || libraryProcessor == 0) return Refusal::NoVersion;
    if (exeProcessor != pe::kOwnMachine || libraryProcessor != pe::kOwnMachine) return Refusal::OtherProcessor;
    return Refusal::None;
}

namespace {

Refusal examine(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                const char* maximum) {
    version[0] = '\0';
    char normalised[kPathCapacity];
    if (!makeFullPath(normalised, javaExe)) return Refusal::Missing;
    copyText(javaExe, sizeof javaExe, normalised);
    FILETIME lastWriteTime = {};
    if (!queryFile(javaExe, &lastWriteTime)) return Refusal::Missing;
    // A VM for another processor cannot be loaded into this process,
    // whatever its version: the search moves on. Not cached, since the
    // version cache is shared with launchers for other processors.
    const Refusal processor = processorRefusal(javaExe);
    if (processor != Refusal::None) return processor;

    if (!readVersionCache(javaExe, lastWriteTime, version)) {
        if (!runJavaVersion(javaExe, version)) return Refusal::NoVersion;
        writeVersionCache(javaExe, lastWriteTime, version);
    }
    if (!versionInRange(version, minimum, maximum)) return Refusal::Version;

    if (configInt(config::kExecutableType) == 1) {
        // A refused candidate keeps its java.exe path, which names it.
        char windowed[kPathCapacity];
        copyText(windowed, sizeof windowed, javaExe);
        const size_t length = std::strlen(windowed);
        if (length < 4 || _stricmp(windowed + length - 4, ".exe") != 0) return Refusal::NoJavaw;
        windowed[length - 4] = '\0';
        if (!appendText(windowed, sizeof windowed, "w.exe") || !fileExists(windowed)) return Refusal::NoJavaw;
        copyText(javaExe, sizeof javaExe, windowed);
    }
    return Refusal::None;
}

}  // namespace

namespace {

// The candidates taken so far, with their versions: the launch needs the
// version of the one chosen before its VM exists.
struct TakenCandidate {
    NarrowText javaExe;
    NarrowText version;
};
std::vector<TakenCandidate>* takenCandidates = nullptr;

void rememberTaken(const char* javaExe, const char* version) {
    if (!takenCandidates) takenCandidates = new std::vector<TakenCandidate>;
    takenCandidates->push_back({NarrowText(javaExe), NarrowText(version)});
}

}  // namespace

const char* takenVersionOf(const char* javaExe) {
    if (takenCandidates)
        for (auto it = takenCandidates->rbegin(); it != takenCandidates->rend(); ++it)
            if (_stricmp(it->javaExe.c_str(), javaExe) == 0) return it->version.c_str();
    return "";
}

Refusal examineJavaExe(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                       const char* maximum) {
    const Refusal refusal = examine(javaExe, version, minimum, maximum);
    if (refusal == Refusal::None) rememberTaken(javaExe, version);
    if (tracing())
        trace({"  candidate ", javaExe, version[0] ? " (version " : nullptr, version[0] ? version : nullptr,
               version[0] ? ")" : nullptr, ": ", refusalText(refusal)});
    return refusal;
}

bool validateJavaExe(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                     const char* maximum) {
    return examineJavaExe(javaExe, version, minimum, maximum) == Refusal::None;
}

bool validateJavaExe(char (&javaExe)[kPathCapacity], const char* minimum, const char* maximum) {
    char version[kPathCapacity];
    return validateJavaExe(javaExe, version, minimum, maximum);
}

HMODULE loadVmLibrary(const char* javaExe) {
    char directory[kPathCapacity];
    if (!executableDirectory(directory, javaExe)) return nullptr;
    if (HMODULE library = loadFromDirectory(directory)) return library;
    // A JDK's own bin\java.exe: try the JRE inside the JDK.
    char embedded[kPathCapacity];
    copyText(embedded, sizeof embedded, directory);
    if (!appendText(embedded, sizeof embedded, "../jre/bin/java.exe")) return nullptr;
    if (!executableDirectory(directory, embedded)) return nullptr;
    return loadFromDirectory(directory);
}

bool bindCreateJavaVm(HMODULE library) {
    FARPROC address = GetProcAddress(library, "JNI_CreateJavaVM");
    if (!address) return false;
    setCreateJavaVm(address);
    return true;
}

void setCreateJavaVm(FARPROC address) { boundCreateJavaVm = address; }
FARPROC createJavaVmAddress() { return boundCreateJavaVm; }
