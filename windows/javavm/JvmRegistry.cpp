/*
 * Chooses a java.exe from two registry sources. One is the Java installers' keys under HKLM, tried
 * old layout first, each with its CurrentVersion and then its newest matching subkey. The other is
 * the list of located VMs under both HKCU and HKLM, whose subkey names are java.exe paths. Every
 * candidate passes through validateJavaExe, which checks the file, its processor and its version
 * against the range. The candidate with the newer version wins, and recordLocatedJvm adds new
 * paths to the list.
 */
#include "windows/javavm/JvmRegistry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/MessageText.h"
#include "common/Text.h"
#include "common/VersionText.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/system/Handles.h"
#include "windows/system/Registry.h"

namespace {

// The base keys of the Java installers: those of the runtimes up to 8
// first, then those of Java 9 and later.
struct JavaSoftKeys {
    const char* runtime;
    const char* developmentKit;
};
// findRegisteredJvm returns at the first hit, so a usable VM under the older layout is taken
// before the newer layout is looked at.
const JavaSoftKeys kJavaSoftKeys[] = {
    {"SOFTWARE\\JavaSoft\\Java Runtime Environment", "SOFTWARE\\JavaSoft\\Java Development Kit"},
    {"SOFTWARE\\JavaSoft\\JRE", "SOFTWARE\\JavaSoft\\JDK"},
};

// A CurrentVersion of this many bytes or more, terminator included, counts as absent.
constexpr DWORD kCurrentVersionCapacity = 100;

// A string value that fits in `capacity` bytes; anything else is absent.
bool readValue(HKEY root, const char* path, const char* name, char* out, size_t capacity) {
    RegistryKey key = openRegistryKey(root, path);
    NarrowText value;
    // The terminator needs a byte, so with a capacity of 100 a 99-character value fits and a
    // 100-character one is rejected.
    if (!key.valid() || !readRegistryString(key.get(), name, value) || value.size() >= capacity) return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

// Subkey names in registry order; the enumeration ends on any error.
std::vector<NarrowText> subkeyNames(HKEY key) {
    std::vector<NarrowText> names;
    char name[kPathCapacity];
    for (DWORD index = 0;; ++index) {
        // The length is both input and output for RegEnumKeyExA, so it is reset on each pass. A
        // name too long for the buffer ends the list there.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // The returned length excludes the terminator.
        names.emplace_back(name, length);
    }
    return names;
}

bool validateHome(const char* versionKey, char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity],
                  const char* minimum, const char* maximum) {
    char home[kPathCapacity];
    if (!readValue(HKEY_LOCAL_MACHINE, versionKey, "JavaHome", home, sizeof home)) return false;
    // javaExeInHome prefers home\jre\bin\java.exe when that file exists, else home\bin\java.exe,
    // unchecked; the existence check is left to validation.
    if (!javaExeInHome(javaExe, home)) return false;
    return validateJavaExe(javaExe, version, minimum, maximum);
}

bool findCurrentVersionJvm(const JavaSoftKeys& keys, char (&javaExe)[kPathCapacity],
                           char (&version)[kPathCapacity], const char* minimum, const char* maximum) {
    char jdk[kCurrentVersionCapacity] = "";
    char jre[kCurrentVersionCapacity] = "";
    // An absent or out-of-range CurrentVersion becomes empty, so the other kind can still be
    // chosen.
    if (!readValue(HKEY_LOCAL_MACHINE, keys.developmentKit, "CurrentVersion", jdk, sizeof jdk) ||
        !familyInRange(jdk, minimum, maximum))
        jdk[0] = '\0';
    if (!readValue(HKEY_LOCAL_MACHINE, keys.runtime, "CurrentVersion", jre, sizeof jre) ||
        !familyInRange(jre, minimum, maximum))
        jre[0] = '\0';
    // The JDK is taken only when it is strictly newer; with "1.8" on both, the JRE key is used.
    const bool useJdk = compareVersions(jdk, jre) > 0;
    char versionKey[kPathCapacity];
    copyText(versionKey, sizeof versionKey, useJdk ? keys.developmentKit : keys.runtime);
    appendText(versionKey, sizeof versionKey, "\\");
    if (!appendText(versionKey, sizeof versionKey, useJdk ? jdk : jre)) return false;
    return validateHome(versionKey, javaExe, version, minimum, maximum);
}

bool findNewestRegisteredJvm(const char* baseKey, char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity],
                             const char* minimum, const char* maximum) {
    std::vector<NarrowText> names;
    {
        // The block closes the base key before any candidate is validated, which may run java
        // -version.
        RegistryKey base = openRegistryKey(HKEY_LOCAL_MACHINE, baseKey);
        if (!base.valid()) return false;
        for (NarrowText& name : subkeyNames(base.get()))
            if (familyInRange(name.c_str(), minimum, maximum)) names.push_back(std::move(name));
    }
    // Newest first, so the first subkey that validates is the newest usable one.
    std::sort(names.begin(), names.end(),
              [](const NarrowText& a, const NarrowText& b) { return compareVersions(a.c_str(), b.c_str()) > 0; });
    for (const NarrowText& name : names) {
        char versionKey[kPathCapacity];
        copyText(versionKey, sizeof versionKey, baseKey);
        appendText(versionKey, sizeof versionKey, "\\");
        // A subkey whose full key name would not fit is skipped rather than cut short.
        if (!appendText(versionKey, sizeof versionKey, name.c_str())) continue;
        if (validateHome(versionKey, javaExe, version, minimum, maximum)) return true;
    }
    return false;
}

bool bestLocatedUnder(HKEY root, char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity],
                      const char* minimum, const char* maximum) {
    RegistryKey list = openRegistryKey(root, kLocatedJvmsKey);
    if (!list.valid()) return false;
    bool found = false;
    // Starting from an empty version lets the first valid candidate win the comparison.
    version[0] = '\0';
    for (const NarrowText& name : subkeyNames(list.get())) {
        char candidate[kPathCapacity];
        char candidateVersion[kPathCapacity];
        copyText(candidate, sizeof candidate, name.c_str());
        // A key name cannot contain a backslash, so the list stores paths with '/'; they are
        // turned back here.
        for (char* at = candidate; *at; ++at)
            if (*at == '/') *at = '\\';
        if (!validateJavaExe(candidate, candidateVersion, minimum, maximum)) continue;
        // Only a strictly newer version replaces the best, so ties keep the earlier subkey in
        // registry order.
        if (found && compareVersions(candidateVersion, version) <= 0) continue;
        copyText(javaExe, sizeof javaExe, candidate);
        copyText(version, sizeof version, candidateVersion);
        found = true;
    }
    return found;
}

}  // namespace

bool findRegisteredJvm(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                       const char* maximum) {
    for (const JavaSoftKeys& keys : kJavaSoftKeys) {
        if (findCurrentVersionJvm(keys, javaExe, version, minimum, maximum)) return true;
        if (findNewestRegisteredJvm(keys.runtime, javaExe, version, minimum, maximum)) return true;
        if (findNewestRegisteredJvm(keys.developmentKit, javaExe, version, minimum, maximum)) return true;
    }
    return false;
}

bool findBestLocatedJvm(char (&javaExe)[kPathCapacity], char (&version)[kPathCapacity], const char* minimum,
                        const char* maximum) {
    char userExe[kPathCapacity], userVersion[kPathCapacity];
    char machineExe[kPathCapacity], machineVersion[kPathCapacity];
    const bool user = bestLocatedUnder(HKEY_CURRENT_USER, userExe, userVersion, minimum, maximum);
    const bool machine = bestLocatedUnder(HKEY_LOCAL_MACHINE, machineExe, machineVersion, minimum, maximum);
    if (!user && !machine) return false;
    // The user's VM wins only when strictly newer; equal versions go to the machine's.
    const bool takeUser = user && (!machine || compareVersions(userVersion, machineVersion) > 0);
    copyText(javaExe, sizeof javaExe, takeUser ? userExe : machineExe);
    copyText(version, sizeof version, takeUser ? userVersion : machineVersion);
    return true;
}

bool tryRegistry(char (&javaExe)[kPathCapacity], const char* minimum, const char* maximum) {
    char registeredExe[kPathCapacity], registeredVersion[kPathCapacity];
    char locatedExe[kPathCapacity], locatedVersion[kPathCapacity];
    const bool registered = findRegisteredJvm(registeredExe, registeredVersion, minimum, maximum);
    const bool located = findBestLocatedJvm(locatedExe, locatedVersion, minimum, maximum);
    if (!registered && !located) return false;
    // An equal version goes to the located VM.
    const bool takeRegistered =
        registered && (!located || compareVersions(registeredVersion, locatedVersion) > 0);
    copyText(javaExe, sizeof javaExe, takeRegistered ? registeredExe : locatedExe);
    return true;
}

void recordLocatedJvm(const char* javaExe) {
    char keyName[kPathCapacity];
    if (!cacheKeyName(keyName, sizeof keyName, kLocatedJvmsKey, javaExe)) return;
    // HKCU is used only when the HKLM key cannot be made, for example without write access there.
    if (createRegistryKey(HKEY_LOCAL_MACHINE, keyName).valid()) return;
    createRegistryKey(HKEY_CURRENT_USER, keyName);
}
