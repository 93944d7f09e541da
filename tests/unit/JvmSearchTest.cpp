// The VM search over stand-in runtimes: validation and its cache, library
// loading, the registry search, the search order and its messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>
#include <string>

#include "VmFixture.h"
#include "common/PeHeader.h"
#include "windows/javavm/JvmRegistry.h"
#include "windows/javavm/VersionCache.h"
#include "windows/javavm/JvmValidation.h"
#include "windows/javavm/WinLoader.h"

using namespace vmfixture;

namespace {

// validateJavaExe rewrites the path buffer in place; the expectations show it returning the
// normalised path, or javaw.exe when that is needed. That is why the path goes into a writable
// array first. An empty min or max means no bound, and "" is returned on refusal.
std::string validated(std::string path, std::string* version = nullptr, const char* min = "", const char* max = "") {
    char exe[kPathCapacity];
    char text[kPathCapacity];
    snprintf(exe, sizeof exe, "%s", path.c_str());
    if (!validateJavaExe(exe, text, min, max)) return "";
    if (version) *version = text;
    return exe;
}

// The path of a loaded module is lower-cased so it compares with the normalised paths that the
// tests expect. The buffer starts empty, so a failed lookup gives "".
std::string moduleName(HMODULE module) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, sizeof path);
    return lower(path);
}

using JvmValidation = Fixture;

// For a JDK home, jre\bin\java.exe is preferred. For a directory holding nothing, javaExeInHome
// still succeeds and builds home\bin\java.exe, and it is validation that then refuses that path.
TEST_F(JvmValidation, HomeDirectoryRule) {
    VmHome jdk = makeVm("jdk", "1.8.0", Jdk);
    makeDirectories(jdk.home + "\\bin");
    copy("java.exe", jdk.home + "\\bin\\java.exe");
    char exe[kPathCapacity];
    ASSERT_TRUE(javaExeInHome(exe, jdk.home.c_str()));
    EXPECT_EQ(std::string(exe), jdk.home + "\\jre\\bin\\java.exe");

    const std::string empty = root_ + "\\empty";
    ASSERT_TRUE(javaExeInHome(exe, empty.c_str()));
    EXPECT_EQ(std::string(exe), empty + "\\bin\\java.exe");
    EXPECT_EQ(validated(exe), "");
}

TEST_F(JvmValidation, CacheSparesTheChildUntilTheFileChanges) {
    VmHome vm = makeVm("vm", "1.6.0_45");
    std::string version;
    EXPECT_EQ(validated(vm.javaExe(), &version), vm.normalised());
    EXPECT_EQ(version, "1.6.0_45");
    EXPECT_EQ(vm.runs(), 1);
    EXPECT_EQ(validated(vm.javaExe(), &version), vm.normalised());
    EXPECT_EQ(vm.runs(), 1) << "a cache hit starts no child";

    // The cache key is the normalised path with backslashes turned into slashes, because a
    // backslash in a registry key name would separate subkeys.
    const std::string key = std::string(kVersionCacheKey) + [&] {
        std::string k = vm.normalised();
        for (char& c : k) if (c == '\\') c = '/';
        return k;
    }();
    HKEY cache = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &cache), ERROR_SUCCESS);

    // A touched java.exe is run again and its entry overwritten.
    setOutput(vm, "java version \"1.7.0_80\"\r\n");
    // FILE_WRITE_ATTRIBUTES is enough to change the time. Raising the high word by 1 moves the
    // write time about 429 seconds ahead (2^32 × 100 ns), so it can never equal the cached time.
    HANDLE file = CreateFileA(vm.javaExe().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    later.dwHighDateTime += 1;
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);
    EXPECT_EQ(validated(vm.javaExe(), &version), vm.normalised());
    EXPECT_EQ(version, "1.7.0_80");
    EXPECT_EQ(vm.runs(), 2);
    // The new entry must hold the file's new write time as a full 8-byte FILETIME.
    FILETIME stored = {};
    DWORD size = sizeof stored;
    RegQueryValueExA(cache, "LastWriteTime", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(CompareFileTime(&stored, &later), 0);

    // A 4-byte LastWriteTime, or a missing Version, is a miss.
    RegSetValueExA(cache, "LastWriteTime", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&later), 4);
    // The truncated 4-byte time counts as a miss, so the child runs a third time. The deleted
    // Version likewise forces a fourth run, and the entry rewritten then makes the last call a
    // hit.
    validated(vm.javaExe());
    EXPECT_EQ(vm.runs(), 3);
    RegDeleteValueA(cache, "Version");
    validated(vm.javaExe());
    EXPECT_EQ(vm.runs(), 4);
    validated(vm.javaExe());
    EXPECT_EQ(vm.runs(), 4);
    RegCloseKey(cache);
}

// Versions compare by number, so 1.10.0 passes a minimum of 1.4, and "8" and "1.8" both match
// 1.8.0_392. A maximum such as "11" or "21" accepts that whole feature release. A minimum of
// 1.8.0_300 compares update numbers. A "Picked up" line before the version line is skipped.
TEST_F(JvmValidation, VersionLinesAndBounds) {
    const struct {
        const char* output;
        const char* min;
        const char* max;
        const char* version;  // null: rejected
    } cases[] = {
        {"java version \"1.4.2_03\"\r\nJava(TM) 2 Runtime Environment\r\n", "1.4", "", "1.4.2_03"},
        {"java version \"1.3.1_09\"\r\n", "1.4", "", nullptr},
        {"java version \"1.10.0\"\r\n", "1.4", "", "1.10.0"},
        {"openjdk version \"17.0.9\" 2023-10-17\r\n", "8", "", "17.0.9"},
        {"java version \"9.0.4\"\r\n", "11", "", nullptr},
        {"openjdk version \"17.0.9\"\r\n", "", "9", nullptr},
        {"java version \"1.8.0_45\"\r\n", "1.8.0_300", "", nullptr},
        {"java version \"1.8.0_392\"\r\n", "8", "1.8", "1.8.0_392"},
        {"java version \"1.5.0\"\r\n", "", "1.4", nullptr},
        {"java version \"1.5.0-beta\"\r\n", "", "", nullptr},
        {"openjdk version \"17.0.9\" 2023-10-17\r\nOpenJDK Runtime Environment\r\n", "11", "", "17.0.9"},
        {"java version \"21.0.1\" 2023-10-17 LTS\n", "17", "21", "21.0.1"},
        {"openjdk version \"11.0.2\" 2019-01-15\r\n", "11", "11", "11.0.2"},
        {"openjdk version \"9\"\r\n", "9", "", "9"},
        {"Picked up JAVA_TOOL_OPTIONS: -Xmx512m\r\njava version \"1.8.0_202\"\r\n", "1.8", "", "1.8.0_202"},
        {"", "", "", nullptr},
        {"Error occurred during initialization of VM\r\n", "", "", nullptr},
    };
    // Each case gets its own home because the cache is keyed by path, so one case's cached version
    // cannot answer for another.
    int index = 0;
    for (const auto& c : cases) {
        VmHome vm = makeVm("vm" + std::to_string(index++), "");
        setOutput(vm, c.output);
        std::string version;
        const std::string result = validated(vm.javaExe(), &version, c.min, c.max);
        if (c.version) {
            EXPECT_EQ(result, vm.normalised()) << c.output;
            EXPECT_EQ(version, c.version) << c.output;
        } else {
            EXPECT_EQ(result, "") << c.output;
        }
    }
}

TEST_F(JvmValidation, HangingRuntimeIsGivenUp) {
    VmHome vm = makeVm("hang", "");
    setOutput(vm, "java version \"1.6");  // never completes its line
    writeFile(vm.binary + "\\standin-hang", "");
    const DWORD start = GetTickCount();
    EXPECT_EQ(validated(vm.javaExe()), "");
    EXPECT_LT(GetTickCount() - start, kJavaVersionTimeoutMs + 5000);
    EXPECT_EQ(endProcessesBelow(root_), 0) << "the child given up on is still running";
}

TEST_F(JvmValidation, BlankInThePathRunsTheRightProgram) {
    // Unquoted, "...\my jre\bin\java.exe -version" would start ...\my.exe.
    VmHome vm = makeVm("my jre", "1.8.0_392");
    // The decoy my.exe prints 1.3.1, which would fail the 1.6 minimum. Its run log at the root
    // must stay empty, while the real java.exe runs once.
    copy("java.exe", root_ + "\\my.exe");
    writeFile(root_ + "\\standin-output.bin", "java version \"1.3.1\"\r\n");
    std::string version;
    EXPECT_EQ(validated(vm.javaExe(), &version, "1.6"), vm.normalised());
    EXPECT_EQ(version, "1.8.0_392");
    EXPECT_EQ(vm.runs(), 1);
    EXPECT_EQ(countLines(root_ + "\\standin-runs.log"), 0) << "the decoy ran";
}

// The headers of a program for the other processor (x86-64 for the 32-bit
// launcher, x86 for the 64-bit one): enough for the processor check, and no
// program this launcher can run or load.
std::string foreignProgram() {
    // The file is 512 zero bytes with the "MZ" signature. The offset at 0x3C points to 0x80, where
    // "PE\0\0" is followed by the machine field in little-endian order, set to the processor this
    // launcher was not built for.
    std::string bytes(512, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = static_cast<char>(0x80);
    const uint16_t other = pe::kOwnMachine == pe::kMachineI386 ? pe::kMachineAmd64 : pe::kMachineI386;
    bytes.replace(0x80, 6, std::string("PE\0\0", 4) + static_cast<char>(other & 0xFF) + static_cast<char>(other >> 8));
    return bytes;
}

// Each case plants a cache entry carrying the file's real write time, so the version is answered
// from the cache. Refusal therefore has to come from the processor check on java.exe or on
// client\jvm.dll. With "A" entries, the search must skip the foreign home and bind the native one.
TEST_F(JvmValidation, VmForAnotherProcessorIsPassedOver) {
    // A VM for the other processor that an earlier run (of the other
    // flavour) cached as version 1.8, then a usable one of its own: the
    // search takes the second.
    const struct {
        bool foreignExe;
        bool foreignLibrary;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        VmHome foreign = makeVm("foreign-" + std::to_string(index), "1.8.0_392");
        if (c.foreignExe) writeFile(foreign.javaExe(), foreignProgram());
        if (c.foreignLibrary) writeFile(foreign.binary + "\\client\\jvm.dll", foreignProgram());
        FILETIME written = {};
        ASSERT_TRUE(queryFile(foreign.normalised().c_str(), &written));
        writeVersionCache(foreign.normalised().c_str(), written, "1.8.0_392");
        VmHome native = makeVm("native-" + std::to_string(index), "1.8.0_392");
        ++index;

        // The case with a native java.exe but a foreign jvm.dll is still refused, so validation
        // looks at the library as well.
        EXPECT_EQ(validated(foreign.javaExe()), "");
        const std::string list = "A" + foreign.home + ";A" + native.home;
        configure({{config::kSearchList, list.c_str()}});
        EXPECT_TRUE(selectJavaVm(false, nullptr, false));
        EXPECT_TRUE(native.libraryLoaded());
    }
}

TEST_F(JvmValidation, WindowedExecutableTypeNeedsJavaw) {
    // Executable type 1 needs javaw.exe beside java.exe, and the accepted path then names
    // javaw.exe.
    configure({{config::kExecutableType, "1"}});
    VmHome plain = makeVm("plain", "1.6.0");
    VmHome windowed = makeVm("windowed", "1.6.0", Jre, "client", true);
    EXPECT_EQ(validated(plain.javaExe()), "");
    EXPECT_EQ(validated(windowed.javaExe()), lower(windowed.binary) + "\\javaw.exe");
}

using JvmLibrary = Fixture;

// With no type set, client comes before server and hotspot before client, and classic is used when
// it is the only one. A configured type, even a custom name, is tried first.
TEST_F(JvmLibrary, SubdirectoryOrderAndSecondPass) {
    const struct {
        const char* type;
        std::initializer_list<const char*> present;
        const char* chosen;
    } cases[] = {
        {"", {"client", "server"}, "client"},
        {"server", {"client", "server"}, "server"},
        {"", {"hotspot", "client"}, "hotspot"},
        {"", {"classic"}, "classic"},
        {"custom", {"server", "custom"}, "custom"},
    };
    int index = 0;
    for (const auto& c : cases) {
        configure({{config::kVmLibraryType, c.type}});
        VmHome vm = makeVm("lib" + std::to_string(index++), "1.6.0", Jre, "");
        for (const char* directory : c.present) {
            makeDirectories(vm.binary + "\\" + directory);
            copy("jvm.dll", vm.binary + "\\" + directory + "\\jvm.dll");
        }
        HMODULE library = loadVmLibrary(vm.normalised().c_str());
        ASSERT_NE(library, nullptr);
        // The substr drops the 8 characters of "java.exe", leaving the "...\bin\" prefix that the
        // subdirectory name is appended to.
        EXPECT_EQ(moduleName(library), vm.normalised().substr(0, vm.normalised().size() - 8) + c.chosen + "\\jvm.dll");
    }

    // A JDK whose own bin has no library: bin\..\jre\bin\client\jvm.dll.
    VmHome jdk = makeVm("jdk", "1.6.0", Jdk, "client");
    makeDirectories(jdk.home + "\\bin");
    copy("java.exe", jdk.home + "\\bin\\java.exe");
    HMODULE library = loadVmLibrary(lower(jdk.home + "\\bin\\java.exe").c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(moduleName(library), lower(jdk.home) + "\\jre\\bin\\client\\jvm.dll");

    VmHome none = makeVm("none", "1.6.0", Jre, "");
    // A VM with no library in any known subdirectory gives nullptr rather than a failure
    // elsewhere.
    EXPECT_EQ(loadVmLibrary(none.normalised().c_str()), nullptr);
}

TEST_F(JvmLibrary, RuntimeLibrariesComeFromTheVmsBinDirectory) {
    // jvm.dll imports a runtime library that lies only beside java.exe.
    VmHome vm = makeVm("runtime", "1.8.0", Jre, "");
    makeDirectories(vm.binary + "\\server");
    copy("jvm-needs-runtime.dll", vm.binary + "\\server\\jvm.dll");
    copy("standin-runtime.dll", vm.binary + "\\standin-runtime.dll");
    HMODULE library = loadVmLibrary(vm.normalised().c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(moduleName(library), lower(vm.binary) + "\\server\\jvm.dll");
}

TEST_F(JvmLibrary, BindingNeedsTheExport) {
    VmHome good = makeVm("good", "1.6.0");
    VmHome bad = makeVm("bad", "1.6.0", Jre, "server", false, false);
    // Clearing the bound address first means a binding left over from an earlier test cannot
    // satisfy the expectations. A failed bind must leave the address null.
    setCreateJavaVm(nullptr);
    EXPECT_FALSE(bindCreateJavaVm(loadVmLibrary(bad.normalised().c_str())));
    EXPECT_EQ(createJavaVmAddress(), nullptr);
    EXPECT_TRUE(bindCreateJavaVm(loadVmLibrary(good.normalised().c_str())));
    EXPECT_NE(createJavaVmAddress(), nullptr);
}

using RegistrySearch = Fixture;

// Asks the registry search for a java.exe within the bounds and gives "" when none is found.
std::string registryChoice(const char* min = "", const char* max = "") {
    char exe[kPathCapacity];
    return tryRegistry(exe, min, max) ? exe : "";
}

TEST_F(RegistrySearch, CurrentVersionThenNewestSubkey) {
    VmHome v16 = makeVm("v16", "1.6.0_45");
    VmHome v17 = makeVm("v17", "1.7.0_80");
    registerVm("Java Runtime Environment", "1.6", v16.home);
    registerVm("Java Runtime Environment", "1.7", v17.home);
    setCurrentVersion("Java Runtime Environment", "1.6");
    EXPECT_EQ(registryChoice(), v16.normalised()) << "CurrentVersion first";

    // A stale CurrentVersion: the newest subkey is used.
    setCurrentVersion("Java Runtime Environment", "1.5");
    EXPECT_EQ(registryChoice(), v17.normalised());

    // Both CurrentVersion values outside the bounds: enumeration.
    setCurrentVersion("Java Runtime Environment", "1.3");
    setCurrentVersion("Java Development Kit", "1.3");
    // With both CurrentVersion values below the 1.6 bound, the search enumerates the subkeys,
    // finds 1.6 and validates it.
    EXPECT_EQ(registryChoice("1.6", "1.6"), v16.normalised());
}

#ifdef _WIN64
TEST_F(RegistrySearch, SixtyFourBitLauncherReadsOnlyTheNativeView) {
    // 32-bit installers register in the 32-bit view of the registry; the
    // 64-bit launcher reads the view 64-bit installers write.
    const REGSAM view32 = KEY_ALL_ACCESS | KEY_WOW64_32KEY;
    VmHome other = makeVm("other-view", "1.8.0_1");
    HKEY version = nullptr;
    // The key is written with KEY_WOW64_32KEY, so it lands in the 32-bit view, which this launcher
    // must not read.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8", 0, nullptr, 0,
                              view32, nullptr, &version, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating NUL, as REG_SZ data needs it.
    RegSetValueExA(version, "JavaHome", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.home.c_str()),
                   static_cast<DWORD>(other.home.size() + 1));
    RegCloseKey(version);
    EXPECT_EQ(registryChoice(), "") << "a runtime of the 32-bit view was taken";

    VmHome native = makeVm("native-view", "1.8.0_2");
    registerVm("Java Runtime Environment", "1.8", native.home);
    EXPECT_EQ(registryChoice(), native.normalised());

    // The tree written in the 32-bit view is removed here, so later tests do not see it.
    HKEY software = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, view32, &software);
    RegDeleteTreeA(software, "JavaSoft");
    RegCloseKey(software);
}
#endif

TEST_F(RegistrySearch, NewestSubkeyWithinTheBoundsFirst) {
    VmHome v131 = makeVm("v131", "1.3.1_09");
    VmHome v14 = makeVm("v14", "1.4.0");
    VmHome broken = makeVm("v1423", "");  // prints no version
    registerVm("Java Runtime Environment", "1.3.1", v131.home);
    registerVm("Java Runtime Environment", "1.4", v14.home);
    registerVm("Java Runtime Environment", "1.4.2_03", broken.home);
    EXPECT_EQ(registryChoice("1.4"), v14.normalised());
    EXPECT_EQ(broken.runs(), 1) << "1.4.2_03 is tried first";
    EXPECT_EQ(v131.runs(), 0) << "1.3.1 is never tried";

    // Names order by number: 17 is newer than 9.0.4 and 1.8.
    VmHome v9 = makeVm("v904", "9.0.4", Jre);
    VmHome v17 = makeVm("v17", "17.0.9", Jre);
    registerVm("Java Development Kit", "9.0.4", v9.home);
    registerVm("Java Development Kit", "17.0.9", v17.home);
    registerVm("Java Development Kit", "1.8", v14.home);
    // Subkey 1.8 of the JDK key points to a 1.4.0 home, so it loses either way. 17.0.9 beats 9.0.4
    // for a minimum of 8, and a 9–16 bound leaves only 9.0.4.
    EXPECT_EQ(registryChoice("8"), v17.normalised());
    EXPECT_EQ(registryChoice("9", "16"), v9.normalised());
}

TEST_F(RegistrySearch, EqualCurrentVersionsGoToTheRuntime) {
    VmHome jre = makeVm("jre", "1.6.0_45");
    VmHome jdk = makeVm("jdk", "1.6.0_45", Jdk);
    registerVm("Java Runtime Environment", "1.6", jre.home);
    registerVm("Java Development Kit", "1.6", jdk.home);
    setCurrentVersion("Java Runtime Environment", "1.6");
    setCurrentVersion("Java Development Kit", "1.6");
    // When both CurrentVersion values are equal the runtime key wins; once the JDK's value is
    // higher, the JDK is chosen.
    EXPECT_EQ(registryChoice(), jre.normalised());
    setCurrentVersion("Java Development Kit", "1.7");
    registerVm("Java Development Kit", "1.7", jdk.home);
    EXPECT_EQ(registryChoice(), jdk.normalised());
}

TEST_F(RegistrySearch, ModernInstallerKeysComeAfterTheClassicOnes) {
    VmHome modern = makeVm("jdk17", "17.0.9", Jre);
    registerVm("JDK", "17.0.9", modern.home);
    setCurrentVersion("JDK", "17");
    EXPECT_EQ(registryChoice("11"), modern.normalised());

    VmHome classic = makeVm("jre8", "1.8.0_392");
    registerVm("Java Runtime Environment", "1.8", classic.home);
    // With no bound, the classic key's 1.8 is taken even though the modern key holds 17. A minimum
    // of 11 rules out the classic VM and reaches the "JDK" key.
    EXPECT_EQ(registryChoice(), classic.normalised());
    EXPECT_EQ(registryChoice("11"), modern.normalised()) << "the classic VM is out of range";
}

TEST_F(RegistrySearch, LocatedVmsUnderBothRoots) {
    VmHome first = makeVm("first", "1.4.2_03");
    VmHome second = makeVm("second", "1.4.2_03");
    VmHome older = makeVm("older", "1.4.1");
    // Recorded with capitals, found again under the lower-case form.
    std::string upper = first.javaExe();
    // The path is recorded in capitals so the lookup has to match it regardless of case.
    for (char& c : upper) c = static_cast<char>(toupper(c));
    recordLocatedJvm(upper.c_str());
    // The entry for second is written directly under HKEY_CURRENT_USER in the slash form, with an
    // empty value.
    setRegistryString(HKEY_CURRENT_USER, std::string(kLocatedJvmsKey) + [&] {
        std::string k = second.javaExe();
        for (char& c : k) if (c == '\\') c = '/';
        return k;
    }(), nullptr, "");
    recordLocatedJvm(older.javaExe().c_str());

    char exe[kPathCapacity], version[kPathCapacity];
    ASSERT_TRUE(findBestLocatedJvm(exe, version, "", ""));
    // first and second are both 1.4.2_03, and the expectation message credits first's win to
    // HKEY_LOCAL_MACHINE. older, at 1.4.1, loses to both.
    EXPECT_EQ(std::string(exe), first.normalised()) << "equal versions: HKEY_LOCAL_MACHINE";

    // The located 1.4.2_03 beats a registered 1.4.2_03; a registered
    // 1.4.2_10 beats both.
    VmHome registered = makeVm("registered", "1.4.2_03");
    registerVm("Java Runtime Environment", "1.4.2_03", registered.home);
    EXPECT_EQ(registryChoice(), first.normalised());
    VmHome newer = makeVm("newer", "1.4.2_10");
    registerVm("Java Runtime Environment", "1.4.2_10", newer.home);
    EXPECT_EQ(registryChoice(), newer.normalised());

    // An uninstalled located VM is passed over.
    removeTree(first.home);
    // Once first's home is deleted it fails validation, and the next located VM with that version
    // is chosen.
    ASSERT_TRUE(findBestLocatedJvm(exe, version, "", ""));
    EXPECT_EQ(std::string(exe), second.normalised());
}

// vms_ keeps every VM made through vm(), in order, so selected() can map the bound
// JNI_CreateJavaVM address back to a name. It checks only client\jvm.dll modules that are already
// loaded, and gives "?" when the address belongs to none of them.
class SearchOrder : public Fixture {
protected:
    // The name of the VM whose JNI_CreateJavaVM the search kept, "" when it
    // failed.
    std::string selected(bool reportErrors = false, const char* given = nullptr, bool givenIsExe = false) {
        // The bound address is cleared first, so a result is never matched against a binding left
        // by an earlier search.
        setCreateJavaVm(nullptr);
        if (!selectJavaVm(reportErrors, given, givenIsExe)) return "";
        for (const auto& vm : vms_) {
            HMODULE module = GetModuleHandleA((vm.second.binary + "\\client\\jvm.dll").c_str());
            if (module && GetProcAddress(module, "JNI_CreateJavaVM") == createJavaVmAddress()) return vm.first;
        }
        return "?";
    }
    VmHome vm(const std::string& name, const std::string& version, const std::string& library = "client",
              bool exportsCreate = true) {
        VmHome made = makeVm(name, version, Jre, library, false, exportsCreate);
        vms_.emplace_back(name, made);
        return made;
    }
    // The file is .ostraline\pref_jre.cfg under the test root, which the tests also configure as
    // the installation directory. It holds one line ending in CRLF.
    void preferred(const std::string& line) {
        makeDirectories(root_ + "\\.ostraline");
        writeFile(root_ + "\\.ostraline\\pref_jre.cfg", line + "\r\n");
    }
    std::vector<std::pair<std::string, VmHome>> vms_;
};

// The preferred file's 1.5 VM wins over JAVA_HOME from the search list. A 1.6 minimum rules it
// out, and the search then reaches JAVA_HOME.
TEST_F(SearchOrder, PreferredFileBeatsEverything) {
    VmHome old = vm("old", "1.5.0_22");
    VmHome fresh = vm("fresh", "1.8.0_392");
    SetEnvironmentVariableA("JAVA_HOME", fresh.home.c_str());
    preferred(old.home);
    configure({{config::kInstallationDirectory, root_.c_str()}, {config::kSearchList, "EJAVA_HOME"}});
    EXPECT_EQ(selected(), "old");
    // Out of range, the preferred VM is passed over.
    configure({{config::kInstallationDirectory, root_.c_str()},
               {config::kSearchList, "EJAVA_HOME"},
               {config::kMinimumVersion, "1.6"}});
    EXPECT_EQ(selected(), "fresh");
}

// Both product variables point at the same home, so the empty-list cases show only that some
// product variable was read. The later case with the second variable removed shows kind e depends
// on it.
TEST_F(SearchOrder, ListLettersAndTheProductVariable) {
    VmHome a = vm("java_home", "1.8.0");
    VmHome b = vm("product", "1.8.0");
    VmHome c = vm("defined", "1.8.0");
    SetEnvironmentVariableA("JAVA_HOME", a.home.c_str());
    SetEnvironmentVariableA("OSTRALINE_JAVA_HOME", b.home.c_str());
    SetEnvironmentVariableA("QUARN_JAVA_HOME", b.home.c_str());
    // These entries are all expected to be skipped: an unknown letter, a lower-case letter, a
    // digit, E with no variable name, and empty entries. Otherwise "defined" would be found.
    const std::string skipped = "Q" + c.home + ";a" + c.home + ";5" + c.home + ";E;;";
    const struct {
        std::string list;
        const char* kind;
        const char* expected;
    } cases[] = {
        {"Y;EJAVA_HOME;EJDK_HOME;", "i", "java_home"},
        {"", "i", "product"},
        {"", "e", "product"},
        {"", "x", ""},
        {skipped, "x", ""},
        {skipped + ";A" + c.home, "x", "defined"},
        {"R" + c.home, "x", "defined"},
        {"ENO_SUCH_VARIABLE;EJAVA_HOME", "x", "java_home"},
    };
    for (const auto& entry : cases) {
        configure({{config::kSearchList, entry.list.c_str()}, {config::kProductKind, entry.kind}});
        EXPECT_EQ(selected(), entry.expected) << "list [" << entry.list << "] kind " << entry.kind;
    }
    SetEnvironmentVariableA("QUARN_JAVA_HOME", nullptr);
    configure({{config::kProductKind, "e"}});
    EXPECT_EQ(selected(), "");
}

TEST_F(SearchOrder, SystemSearchPath) {
    VmHome onPath = vm("on_path", "1.8.0");
    // 32768 characters is the largest size a Windows environment variable can have. PATH is
    // restored afterwards so later tests search the usual path.
    char path[32768];
    GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string saved = path;
    SetEnvironmentVariableA("PATH", (onPath.binary + ";" + saved).c_str());
    configure({{config::kSearchList, "S"}});
    EXPECT_EQ(selected(), "on_path");
    SetEnvironmentVariableA("PATH", saved.c_str());
}

// Messages shown by a search with reporting on, read from standard error.
class SearchMessages : public SearchOrder {
protected:
    // Standard error is sent to a file while the action runs, then to NUL rather than back to the
    // console. The file is read in binary and each CRLF is cut to LF, so "M1001\r\n" compares as
    // "M1001\n".
    std::string messagesOf(const std::function<void()>& action) {
        const std::string file = root_ + "\\stderr.txt";
        std::freopen(file.c_str(), "w", stderr);
        action();
        std::fflush(stderr);
        std::freopen("NUL", "w", stderr);
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string result = text.str();
        for (size_t at; (at = result.find("\r\n")) != std::string::npos;) result.erase(at, 1);
        return result;
    }
    void configureMessages(std::initializer_list<std::pair<MessageId, const char*>> more = {}) {
        // A new store is built on each call with marker texts and placeholders, so the
        // expectations can show which message was shown and how its fields were filled.
        ConfigStore store;
        store.setNarrow(config::kMsgNoJvm, NarrowText("M1001"));
        store.setNarrow(config::kMsgPathJvmDamaged, NarrowText("M1002"));
        store.setNarrow(config::kMsgEnvJvmDamaged, NarrowText("M1003 %ENV_VAR_NAME%"));
        store.setNarrow(config::kMsgDefinedJvmDamaged, NarrowText("M1004 %DEFINED_PATH%"));
        store.setNarrow(config::kMsgJvmNotStarted, NarrowText("M1005"));
        store.setWide(config::kWideJavaRefused, WideText(u"Refused %JAVA_PATH%: %REASON%"));
        store.setWide(config::kWideRefusedOtherProcessor, WideText(u"needs %NEEDED_BITS%"));
        store.setWide(config::kWideRefusedVersion, WideText(u"%JAVA_VERSION% not in %MINIMUM_VERSION%-%MAXIMUM_VERSION%"));
        store.setWide(config::kWideRefusedNoJavaw, WideText(u"no javaw"));
        store.setWide(config::kWideRefusedNotAProgram, WideText(u"not a program"));
        for (const auto& entry : more) store.setNarrow(entry.first, NarrowText(entry.second));
        installConfiguration(std::move(store));
    }
};

// A Java the user picked is refused with its reason, never with the text
// for a search that found nothing.
TEST_F(SearchMessages, AGivenJavaIsRefusedWithItsReason) {
    VmHome old = vm("old", "1.8.0_392", "client");
    VmHome silent = vm("silent", "", "client");
    VmHome foreign = vm("foreign", "17.0.9", "client");
    writeFile(foreign.javaExe(), foreignProgram());
    VmHome plain = vm("plain", "17.0.9", "client");
    const std::string bits = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    const struct {
        const VmHome* vm;
        const char* executableType;
        std::string message;
    } cases[] = {
        {&old, "0", "Refused " + old.normalised() + ": 1.8.0_392 not in 11-21\n"},
        {&silent, "0", "Refused " + silent.normalised() + ": not a program\n"},
        {&foreign, "0", "Refused " + foreign.normalised() + ": needs " + bits + "\n"},
        {&plain, "1", "Refused " + plain.normalised() + ": no javaw\n"},
        {&plain, "0", ""},
    };
    for (const auto& c : cases) {
        configureMessages({{config::kMinimumVersion, "11"}, {config::kMaximumVersion, "21"},
                           {config::kExecutableType, c.executableType}});
        useMessageBoxes = false;  // executable type 1 would show a message box
        // The path as the user knows it: its long name, in the case on disk.
        EXPECT_EQ(lower(messagesOf([&] { selectJavaVm(true, c.vm->javaExe().c_str(), true); })), lower(c.message));
    }
}

// With reporting on, a search that finds nothing gives M1001, and without reporting it prints
// nothing. PATH, an environment variable and a given home or java.exe give M1002, M1003 and M1004,
// each followed by the library failure. A given directory without Java is refused outright. A
// registry find shows only the library failure.
TEST_F(SearchMessages, EachSourceHasItsMessage) {
    VmHome noLibrary = vm("no_library", "1.8.0", "");
    VmHome noExport = vm("no_export", "1.8.0", "client", false);
    char path[32768];
    GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string saved = path;

    // Message 1005 then says what was wrong with the VM's library.
    const std::string notLoaded =
        "M1005\n\nThe VM library (jvm.dll) could not be loaded for " + lower(noLibrary.javaExe()) + "\n";
    const std::string notExported = "M1005\n\nJNI_CreateJavaVM: not found in the VM's library\n";

    configureMessages();
    EXPECT_EQ(messagesOf([&] { EXPECT_FALSE(selectJavaVm(true, nullptr, false)); }), "M1001\n");
    EXPECT_EQ(messagesOf([&] { EXPECT_FALSE(selectJavaVm(false, nullptr, false)); }), "");

    SetEnvironmentVariableA("PATH", (noLibrary.binary + ";" + saved).c_str());
    configureMessages({{config::kSearchList, "S"}});
    EXPECT_EQ(messagesOf([&] { selectJavaVm(true, nullptr, false); }), "M1002\n" + notLoaded);
    SetEnvironmentVariableA("PATH", saved.c_str());

    SetEnvironmentVariableA("JAVA_HOME", noExport.home.c_str());
    configureMessages({{config::kSearchList, "EJAVA_HOME"}});
    EXPECT_EQ(messagesOf([&] { selectJavaVm(true, nullptr, false); }), "M1003 JAVA_HOME\n" + notExported);

    configureMessages();
    EXPECT_EQ(messagesOf([&] { selectJavaVm(true, noLibrary.home.c_str(), false); }),
              "M1004 " + noLibrary.home + "\n" + notLoaded);
    EXPECT_EQ(messagesOf([&] { selectJavaVm(true, noLibrary.javaExe().c_str(), true); }),
              "M1004 " + noLibrary.javaExe() + "\n" + notLoaded);
    EXPECT_EQ(messagesOf([&] { selectJavaVm(true, (root_ + "\\nothing").c_str(), false); }),
              "Refused " + lower(root_) + "\\nothing\\bin\\java.exe: not a program\n");

    // The registry is searched through the "Y" entry here, and its failure prints only the library
    // detail, with no source message before it.
    registerVm("Java Runtime Environment", "1.8", noLibrary.home);
    configureMessages({{config::kSearchList, "Y"}});
    EXPECT_EQ(messagesOf([&] { selectJavaVm(true, nullptr, false); }), notLoaded);
}

}  // namespace
