/*
 * Finds a Java VM for this process and binds its library. selectJavaVm either checks a path it was
 * given or runs searchJavaVm. searchJavaVm tries the preferred-runtime file, then each entry of
 * the configured search list in order, then the product's own environment variable, and stops at
 * the first java.exe that passes validation. The chosen VM's library is then loaded and
 * JNI_CreateJavaVM is bound, and the version is recorded for chosenJavaVersion. Failures are
 * always traced, but they are shown to the user only when reportErrors is set, with a message
 * chosen by where the VM came from.
 */
#include "windows/javavm/WinLoader.h"

#include <cstdio>
#include <cstring>

#include "common/ArgumentText.h"
#include "common/ConfigFormat.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "common/VmFailure.h"
#include "windows/config/Configuration.h"
#include "windows/config/Messages.h"
#include "windows/javavm/JvmRegistry.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/safety/PlantedInputs.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"

namespace {

// Stays empty until a selectJavaVm call succeeds; each success overwrites it.
char chosenVersion[kPathCapacity] = "";

// Gives Missing when the directory cannot be made a full path or holds no java.exe. Otherwise it
// gives examineJavaExe's verdict, which also fills `version`.
Refusal examineHomeDirectory(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* directory,
                             const char* minimum, const char* maximum) {
    char home[kPathCapacity];
    if (!makeFullPath(home, directory) || !javaExeInHome(javaExe, home)) return Refusal::Missing;
    return examineJavaExe(javaExe, version, minimum, maximum);
}

bool tryHomeDirectory(char (&javaExe)[kPathCapacity], const char* directory, const char* minimum,
                      const char* maximum) {
    char version[kPathCapacity];
    return examineHomeDirectory(javaExe, version, directory, minimum, maximum) == Refusal::None;
}

// Converts from the ANSI code page, the form the launcher's narrow paths and messages use.
WideText wideOf(const char* text) { return wideOfCodePage(text, CP_ACP); }

// A path as the user knows it: the long name of a path that the launcher
// holds by its short one.
WideText longPathOf(const char* path) {
    WideText wide = wideOf(path);
    wchar_t longName[kPathCapacity];
    // GetLongPathNameW returns 0 on failure and the needed size when the buffer is too small. In
    // both cases the path is kept as given.
    const DWORD length = GetLongPathNameW(reinterpret_cast<const wchar_t*>(wide.c_str()), longName, kPathCapacity);
    if (length > 0 && length < kPathCapacity) wide.assign(reinterpret_cast<const char16_t*>(longName), length);
    return wide;
}

// Why a Java the user gave (picked with Locate, or unpacked) cannot run the
// application: the path, the reason, the version found and the bounds.
void reportRefusal(Refusal refusal, const char* javaExe, const char* version) {
    // The default reason covers every refusal not named below, Missing included.
    MessageId reasonId = config::kWideRefusedNotAProgram;
    if (refusal == Refusal::OtherProcessor) reasonId = config::kWideRefusedOtherProcessor;
    if (refusal == Refusal::Version) reasonId = config::kWideRefusedVersion;
    if (refusal == Refusal::NoJavaw) reasonId = config::kWideRefusedNoJavaw;
    const WideText path = longPathOf(javaExe), found = wideOf(version);
    const WideText minimum = wideOf(configString(config::kMinimumVersion));
    const WideText maximum = wideOf(configString(config::kMaximumVersion));
    const WidePlaceholder values[] = {
        {u"%JAVA_PATH%", path.c_str()},
        {u"%JAVA_VERSION%", found.c_str()},
        {u"%MINIMUM_VERSION%", minimum.c_str()},
        {u"%MAXIMUM_VERSION%", maximum.c_str()},
        {u"%NEEDED_BITS%", sizeof(void*) == 8 ? u"64-bit" : u"32-bit"},
    };
    WideText reason;
    // The reason is filled with the same five values first. When that fails, nothing is shown at
    // all.
    if (!fillWidePlaceholders(reason, reinterpret_cast<const char16_t*>(configWideString(reasonId)), values, 5))
        return;
    // The outer message gets %REASON% plus the same five values, so both texts may use any
    // placeholder.
    const WidePlaceholder withReason[] = {{u"%REASON%", reason.c_str()}, values[0], values[1], values[2], values[3],
                                          values[4]};
    showWideConfigMessage(config::kWideJavaRefused, withReason, 6);
}

bool tryEnvironmentVariable(char (&javaExe)[kPathCapacity], const char* name, const char* minimum,
                            const char* maximum) {
    NarrowText home;
    // Unset, empty, or longer than a path: no candidate.
    if (!environmentValue(name, home, true) || home.empty() || home.size() >= kPathCapacity) return false;
    if (!javaExeInHome(javaExe, home.c_str())) return false;
    return validateJavaExe(javaExe, minimum, maximum);
}

bool folderBesideLauncher(const char* relativePath) {
    char resolved[kPathCapacity];
    return resolveAgainstLauncher(resolved, relativePath) && fileExists(resolved);
}

// Uses SearchPathA with the PATH directories as an explicit search path.
bool trySearchPath(char (&javaExe)[kPathCapacity], const char* minimum, const char* maximum) {
    // Only the directories of PATH: the launcher's own folder (a Downloads
    // folder) and the working directory, which the system's default search
    // tries first, may hold a planted java.exe.
    NarrowText directories;
    if (!pathDirectories(directories)) return false;
    const DWORD length = SearchPathA(directories.c_str(), "java.exe", nullptr, sizeof javaExe, javaExe, nullptr);
    // SearchPathA returns the size needed, terminator included, when the buffer is too small, so a
    // length of sizeof javaExe or more means the path was not stored whole.
    if (length == 0 || length >= sizeof javaExe) return false;
    return validateJavaExe(javaExe, minimum, maximum);
}

// Only product kinds 'e' and 'i' have their own variable. For any other kind the last search step
// is skipped.
const char* productVariable() {
    if (productKind == 'e') return "QUARN_JAVA_HOME";
    if (productKind == 'i') return "OSTRALINE_JAVA_HOME";
    return nullptr;
}

}  // namespace

bool readPreferredJre(char (&line)[kPathCapacity]) {
    char path[kPathCapacity];
    if (!makeFullPath(path, configString(config::kInstallationDirectory))) return false;
    if (!appendText(path, sizeof path, "\\.ostraline\\pref_jre.cfg")) return false;
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    // sizeof on the array reference gives the whole buffer, so a longer first line is cut at
    // kPathCapacity - 1 characters. A file that exists but is empty gives false.
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) line[--length] = '\0';
    return true;
}

JvmSource searchJavaVm(char (&javaExe)[kPathCapacity], char (&sourceName)[kPathCapacity]) {
    NarrowText list(configString(config::kSearchList));
    const char* minimum = configString(config::kMinimumVersion);
    const char* maximum = configString(config::kMaximumVersion);
    sourceName[0] = '\0';

    char preferred[kPathCapacity];
    // The preferred runtime beats the whole search list. It is tried as a home directory, and that
    // directory is recorded as the source.
    if (readPreferredJre(preferred) && tryHomeDirectory(javaExe, preferred, minimum, maximum)) {
        copyText(sourceName, sizeof sourceName, preferred);
        return JvmSource::DefinedPath;
    }

    // Each entry is a kind letter followed by its argument; for example "EJAVA_HOME" tries the
    // variable JAVA_HOME.
    char* cursor = list.data() ? list.data() : const_cast<char*>("");
    while (const char* entry = nextListItem(cursor, ';')) {
        const char* argument = entry + 1;
        trace({"search entry ", entry});
        JvmSource found = JvmSource::None;
        switch (entry[0]) {
        case 'A':
        case 'R':
            // A folder beside the launcher ("jre") is what a planted runtime
            // would be, where the launcher's neighbours are not trusted (asked
            // only of a folder that is there).
            if (isRelativePath(argument) && folderBesideLauncher(argument) && !filesBesideLauncherTrusted()) {
                trace({"  passed over: a folder beside the launcher"});
                break;
            }
            if (tryHomeDirectory(javaExe, argument, minimum, maximum)) found = JvmSource::DefinedPath;
            break;
        case 'E':
            if (tryEnvironmentVariable(javaExe, argument, minimum, maximum))
                found = JvmSource::EnvironmentVariable;
            break;
        case 'S':
            if (trySearchPath(javaExe, minimum, maximum)) found = JvmSource::SearchPath;
            break;
        case 'Y':
            // A registry hit returns at once, so sourceName stays "" for it.
            if (tryRegistry(javaExe, minimum, maximum)) return JvmSource::Registry;
            break;
        default:
            break;
        }
        // The argument (a directory or a variable name) is kept for the damaged-VM messages in
        // selectJavaVm.
        if (found != JvmSource::None) {
            copyText(sourceName, sizeof sourceName, argument);
            return found;
        }
    }

    // The product's variable is tried only after every search-list entry has failed.
    if (const char* variable = productVariable()) {
        trace({"search: the product's variable ", variable});
        if (tryEnvironmentVariable(javaExe, variable, minimum, maximum)) {
            copyText(sourceName, sizeof sourceName, variable);
            return JvmSource::EnvironmentVariable;
        }
    }
    return JvmSource::None;
}

const char* chosenJavaVersion() { return chosenVersion; }

bool selectJavaVm(bool reportErrors, const char* givenPath, bool givenIsExecutable) {
    char javaExe[kPathCapacity] = "";
    char sourceName[kPathCapacity] = "";
    JvmSource source = JvmSource::None;
    if (givenPath) {
        trace({givenIsExecutable ? "the user's choice " : "the runtime at ", givenPath});
        const char* minimum = configString(config::kMinimumVersion);
        const char* maximum = configString(config::kMaximumVersion);
        char version[kPathCapacity] = "";
        copyText(javaExe, sizeof javaExe, givenPath);
        // A home directory starts as Missing, so it goes straight to the home check below.
        Refusal refusal = givenIsExecutable ? examineJavaExe(javaExe, version, minimum, maximum) : Refusal::Missing;
        if (refusal != Refusal::None) {
            // The reason of the java.exe itself is the one to give.
            char refusedPath[kPathCapacity], refusedVersion[kPathCapacity];
            copyText(refusedPath, sizeof refusedPath, givenIsExecutable ? javaExe : givenPath);
            copyText(refusedVersion, sizeof refusedVersion, version);
            // A refused java.exe is tried again as a home directory, and passing that check
            // accepts it. javaExe then holds the java.exe found in that home.
            const Refusal homeRefusal = examineHomeDirectory(javaExe, version, givenPath, minimum, maximum);
            if (homeRefusal == Refusal::None) {
                refusal = Refusal::None;
            } else if (!givenIsExecutable) {
                refusal = homeRefusal;
                copyText(refusedPath, sizeof refusedPath, javaExe);
                copyText(refusedVersion, sizeof refusedVersion, version);
            }
            if (refusal != Refusal::None) {
                if (reportErrors) reportRefusal(refusal, refusedPath, refusedVersion);
                return false;
            }
        }
        // A given path, once accepted, always counts as a defined path.
        source = JvmSource::DefinedPath;
        copyText(sourceName, sizeof sourceName, givenPath);
    } else {
        source = searchJavaVm(javaExe, sourceName);
    }

    if (source == JvmSource::None) {
        trace({"no Java found"});
        if (reportErrors) showConfigMessage({config::kMsgNoJvm});
        return false;
    }
    HMODULE library = loadVmLibrary(javaExe);
    if (library) {
        if (bindCreateJavaVm(library)) {
            copyText(chosenVersion, sizeof chosenVersion, takenVersionOf(javaExe));
            trace({"chosen VM: ", javaExe, " (version ", chosenVersion, ")"});
            return true;
        }
        // Not a VM after all: its folder must not stay held by it.
        FreeLibrary(library);
    }
    // There are two reasons: the library loaded but lacks JNI_CreateJavaVM, or it did not load at
    // all, in which case the java.exe path is added.
    NarrowText reason(library ? kNoCreateJavaVmDetail : "The VM library (jvm.dll) could not be loaded for ");
    if (!library) appendTo(reason, javaExe);
    trace({"the VM cannot be used: ", reason.c_str()});
    if (!reportErrors) return false;

    // Registry hits get no source-specific message; only the general one below is shown.
    switch (source) {
    case JvmSource::SearchPath: showConfigMessage({config::kMsgPathJvmDamaged}); break;
    case JvmSource::EnvironmentVariable:
        showConfigMessage({config::kMsgEnvJvmDamaged, "%ENV_VAR_NAME%", sourceName});
        break;
    case JvmSource::DefinedPath:
        showConfigMessage({config::kMsgDefinedJvmDamaged, "%DEFINED_PATH%", sourceName});
        break;
    default: break;
    }
    // The general message always follows, with the technical reason under a blank line.
    NarrowText message(configString(config::kMsgJvmNotStarted));
    appendTo(message, "\r\n\r\n");
    appendTo(message, reason.c_str());
    showMessage(message.c_str());
    return false;
}
