/*
 * Builds the list of options handed to the Java VM, ordered so that a later option wins over an
 * earlier one that sets the same thing. buildVmOptions gathers JDK_JAVA_OPTIONS, the manifest's
 * module options, the user's .vmoptions file, the class-path option, the configured parameters and
 * the command line's -J options into one list. The launcher's properties and the heap sizes are
 * then put ahead of that list. The heap is sized last, from the finished list, so chooseHeap can
 * see whether the options already set -Xmx or -Xms. buildClassPathOption assembles one quoted
 * -Djava.class.path text from the payload's archives, the runtime jar and the configured entries,
 * each followed by ';'.
 */
#include "windows/javavm/VmOptions.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/CommandLine.h"
#include "common/ConfigFormat.h"
#include "common/JavaOptions.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "windows/config/Configuration.h"
#include "windows/config/LaunchState.h"
#include "windows/config/Messages.h"
#include "windows/safety/PlantedInputs.h"
#include "windows/system/Paths.h"
#include "windows/system/TextCodes.h"
#include "windows/system/Trace.h"

namespace {

// Builds "-Dname=value" with no quoting; for example ("quarn.manualJre", "true") gives
// "-Dquarn.manualJre=true".
NarrowText property(const char* name, const char* value) {
    NarrowText option("-D");
    appendTo(option, name);
    appendTo(option, "=");
    appendTo(option, value);
    return option;
}

// Every element, the last one included, is followed by ';', so the class-path text always ends
// with a separator before its closing quote.
void appendElement(NarrowText& option, const char* element) {
    appendTo(option, element);
    appendTo(option, ";");
}

// The resolved path is left in the caller's buffer so that the caller can test it for existence.
// When resolving fails, nothing is appended and the result is false.
bool appendResolved(NarrowText& option, const char* path, char (&resolved)[kPathCapacity]) {
    if (!resolveAgainstLauncher(resolved, path)) return false;
    appendElement(option, resolved);
    return true;
}

// Returns false only when the directory is missing. An existing directory with no matching files
// returns true and appends nothing. A file whose full path cannot be resolved is skipped without
// notice.
bool appendArchives(NarrowText& option, const char* directory, const char* extension, const char* order = "") {
    if (!fileExists(directory)) return false;
    std::vector<NarrowText> names = listFiles(directory, extension);
    orderAsListed(names, order);
    for (const NarrowText& name : names) {
        NarrowText path(directory);
        appendTo(path, "\\");
        appendTo(path, name.c_str());
        char resolved[kPathCapacity];
        appendResolved(option, path.c_str(), resolved);
    }
    return true;
}

void appendRuntimeJar(NarrowText& option) {
    // Only product kind 'i' carries the runtime jar; every other kind adds nothing here.
    if (productKind != 'i') return;
    char directory[kPathCapacity];
    makeFullPath(directory, configString(config::kInstallationDirectory));
    appendTo(option, directory);
    // An empty installation directory gives the launcher's directory,
    // which already ends with a backslash.
    const size_t length = std::strlen(directory);
    // With "C:\App\" this appends ".ostraline\oslruntime.jar;". With "C:\App" it appends
    // "\.ostraline\oslruntime.jar;", so both end as "C:\App\.ostraline\oslruntime.jar".
    const bool separated = length > 0 && directory[length - 1] == '\\';
    appendElement(option, separated ? ".ostraline\\oslruntime.jar" : "\\.ostraline\\oslruntime.jar");
}

// Each configured item is a kind letter, a required flag ('1' when required), then the value; for
// example "D1lib\x.jar" is a required path "lib\x.jar". The items are walked through a writable
// copy of the configured string.
void appendConfiguredEntries(NarrowText& option) {
    NarrowText entries(configString(config::kClassPath));
    char* cursor = entries.data() ? entries.data() : const_cast<char*>("");
    while (const char* item = nextListItem(cursor, ';')) {
        const char kind = item[0];
        // Testing item[0] first keeps an empty item from being read past its terminator; such an
        // item gets kind '\0' and an empty value.
        const bool required = item[0] && item[1] == '1';
        const char* value = item[0] && item[1] ? item + 2 : "";
        bool found = false;
        char resolved[kPathCapacity];
        switch (kind) {
        case 'A':
        // 'A' and 'D' are single paths. The path is appended before its existence is checked, so a
        // missing optional entry still stands in the class path; only `found` depends on the
        // check.
        case 'D':
            // A path too long to resolve cannot exist.
            found = appendResolved(option, value, resolved) && fileExists(resolved);
            break;
        case 'E': {
            NarrowText variable;
            // environmentValue is false for an unset variable, and GetLastError then tells a
            // missing variable from other failures.
            const bool set = environmentValue(value, variable);
            if (!set || variable.empty()) {
                // Only a required variable that does not exist at all is fatal. A variable that is
                // set but empty is skipped quietly, even when required.
                if (required && !set && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                    failWithMessage({config::kMsgEnvVarUndefined, "%ENV_VAR_NAME%", value});
                // continue also skips the required-entry check after the switch.
                continue;
            }
            // The break leaves `found` false, but that check covers only 'A', 'D' and 'S', so an
            // overlong 'E' value is dropped quietly.
            if (variable.size() >= kPathCapacity) break;  // too long to be a path list: not found
            size_t size = variable.size();
            const char* start = variable.c_str();
            // One pair of surrounding quotes is stripped: "\"C:\a;C:\b\"" goes in as C:\a;C:\b
            // followed by ';'. A value that is only "\"\"" adds a lone ';'.
            if (size >= 2 && start[0] == '"' && start[size - 1] == '"') {
                ++start;
                size -= 2;
            }
            appendTo(option, start, size);
            if (size == 0 || start[size - 1] != ';') appendTo(option, ";");
            found = true;
            break;
        }
        // 'S' names a folder of archives. It counts as found whenever the folder exists, even when
        // the folder holds no jar or zip.
        case 'S':
            if (resolveAgainstLauncher(resolved, value)) {
                const bool jars = appendArchives(option, resolved, "jar");
                const bool zips = appendArchives(option, resolved, "zip");
                found = jars || zips;
            }
            break;
        default:
            break;
        }
        // Only the file kinds fail here; a required 'E' is handled above.
        if (required && !found && (kind == 'A' || kind == 'D' || kind == 'S'))
            failWithMessage({config::kMsgFileNotFound, "%FILE_NAME%", value});
    }
}

// Reads "<launcher path>.vmoptions", for example "C:\App\run.exe.vmoptions", as one option per
// line. Each line is taken whole, with no splitting or unquoting.
void addOptionsFile(TextList& options) {
    wchar_t path[kPathCapacity];
    if (!launcherPathWide(path)) return;
    const size_t length = std::wcslen(path);
    const wchar_t suffix[] = L".vmoptions";
    // The suffix count includes its terminator, so this checks room for the whole suffix and the
    // trailing zero.
    if (length + sizeof suffix / sizeof *suffix > kPathCapacity) return;
    std::wmemcpy(path + length, suffix, sizeof suffix / sizeof *suffix);
    FILE* file = _wfopen(path, L"rt");
    if (!file) return;
    // Asked only of a file that is there: the question costs the shell's
    // library at every start otherwise.
    if (!filesBesideLauncherTrusted()) {
        std::fclose(file);
        return;
    }
    // A line of 8192 characters or more is read by fgets in pieces, and each piece becomes a
    // separate option. Blank lines become empty options.
    char line[8192];
    while (std::fgets(line, sizeof line, file)) {
        size_t size = std::strlen(line);
        while (size > 0 && (line[size - 1] == '\r' || line[size - 1] == '\n')) line[--size] = '\0';
        options.emplace_back(line, size);
    }
    std::fclose(file);
}


// JDK_JAVA_OPTIONS, which java reads from release 9 on: its options, ahead
// of the configured ones so that the configuration and the user's options
// file still win. java tells that it picked them up; so does the launcher.
void addEnvironmentOptions(TextList& options, int javaFeature) {
    // The note goes straight to the standard error handle, and the result of the write is not
    // checked. The value is split by the launcher's own rules, so an unclosed quote in the
    // variable is fatal. vmOptionsOfEnvironment then sorts the tokens into VM options and the
    // rest.
    NarrowText value;
    if (!environmentValue("JDK_JAVA_OPTIONS", value) || value.empty()) return;
    // A feature of 0, meaning not known, also counts as older than 9, so the variable is left out.
    if (javaFeature < 9) {
        trace({"JDK_JAVA_OPTIONS left out: the VM is older than 9"});
        return;
    }
    const NarrowText note = [&] {
        NarrowText text("NOTE: Picked up JDK_JAVA_OPTIONS: ");
        appendTo(text, value.c_str());
        appendTo(text, "\n");
        return text;
    }();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), note.c_str(), static_cast<DWORD>(note.size()), &written, nullptr);
    TextList tokens, taken, ignored;
    splitConfigured(value.c_str(), tokens);
    vmOptionsOfEnvironment(tokens, taken, ignored);
    for (NarrowText& option : taken) {
        trace({"  JDK_JAVA_OPTIONS: ", option.c_str()});
        options.push_back(static_cast<NarrowText&&>(option));
    }
    for (const NarrowText& option : ignored)
        trace({"  JDK_JAVA_OPTIONS: left out (not a VM option): ", option.c_str()});
}

// What the main jar's manifest asks of the VM, as java -jar gives it:
// packages opened and exported to the class path (release 9 on), native
// access for it (release 17 on, where the VM knows the option).
void addManifestOptions(TextList& options, int javaFeature) {
    const char* opens = configString(config::kManifestAddOpens);
    const char* exports = configString(config::kManifestAddExports);
    const char* nativeAccess = configString(config::kManifestEnableNativeAccess);
    // With none of the three entries present, nothing is added and nothing is traced.
    if (!*opens && !*exports && !*nativeAccess) return;
    // As above, an unknown feature of 0 drops all three manifest entries.
    if (javaFeature < 9) {
        trace({"the manifest's Add-Opens, Add-Exports, Enable-Native-Access left out: the VM is older than 9"});
        return;
    }
    addPackageOptions(opens, "--add-opens", options);
    addPackageOptions(exports, "--add-exports", options);
    // Below 17 only the native-access entry is dropped; the opens and exports added above stay.
    if (*nativeAccess && javaFeature < 17) {
        trace({"the manifest's Enable-Native-Access left out: the VM is older than 17"});
    } else if (*nativeAccess) {
        NarrowText option("--enable-native-access=");
        appendTo(option, nativeAccess);
        options.push_back(static_cast<NarrowText&&>(option));
    }
}

// Formats a size in megabytes; for example ("-Xmx", 2048) gives "-Xmx2048m".
NarrowText sizeOption(const char* name, uint64_t megabytes) {
    char number[24] = "";
    appendDecimal(number, sizeof number, static_cast<long>(megabytes));
    NarrowText option(name);
    appendTo(option, number);
    appendTo(option, "m");
    return option;
}

// A configured value of zero or below becomes 0.
uint64_t configMegabytes(MessageId id) {
    const int value = configInt(id);
    return value > 0 ? static_cast<uint64_t>(value) : 0;
}

// The heap as a share of the machine's memory, unless the options already
// size it; the sizes go into `heap`, to stand ahead of every option that
// could.
void chooseHeapOptions(const TextList& options, TextList& heap) {
    // When neither percentage is positive, no heap size is chosen, and the maximum and minimum
    // bounds are not even read.
    HeapRules rules;
    rules.maxPercent = configInt(config::kMaxHeapPercent);
    rules.initialPercent = configInt(config::kInitialHeapPercent);
    if (rules.maxPercent <= 0 && rules.initialPercent <= 0) return;
    rules.maxMinimumMb = configMegabytes(config::kMaxHeapMinimum);
    rules.maxMaximumMb = configMegabytes(config::kMaxHeapMaximum);
    const uint64_t machine = machineMemoryMb();
    std::vector<const char*> texts;
    // The pointers borrow the texts of `options` and stay valid only while that list is unchanged,
    // which holds for the whole call.
    for (const NarrowText& option : options) texts.push_back(option.c_str());
    // sizeof(void*) == 4 tells chooseHeap that this is a 32-bit process.
    const HeapChoice choice = chooseHeap(machine, rules, sizeof(void*) == 4, texts.data(), texts.size());
    char number[24] = "";
    appendDecimal(number, sizeof number, static_cast<long>(machine));
    trace({"heap: machine memory ", number, " MB", choice.explicitMax ? "; the options set the maximum" : nullptr,
           choice.explicitInitial ? "; the options set the initial size" : nullptr,
           choice.cappedFor32Bit ? "; cut to what a 32-bit VM can reserve" : nullptr});
    // A size of 0 means chooseHeap chose none, so no option is added for it.
    if (choice.maxMb) heap.push_back(sizeOption("-Xmx", choice.maxMb));
    if (choice.initialMb) heap.push_back(sizeOption("-Xms", choice.initialMb));
    for (const NarrowText& option : heap) trace({"  heap: ", option.c_str()});
}

}  // namespace

// An unclosed quote anywhere in the text is fatal, with the wrong-parameter-usage message.
void splitConfigured(const char* text, TextList& list) {
    if (splitArguments(text, nullptr, list).unclosedQuote) failWithMessage({config::kMsgWrongParameterUsage});
}

uint64_t machineMemoryMb() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    // Shifting by 20 turns bytes into MB; for example 17179869184 bytes gives 16384.
    return status.ullTotalPhys >> 20;
}

// The properties come in a fixed order: comm file, semaphore, manual flag. A null argument leaves
// its property out.
TextList buildLauncherProperties(const char* commFile, const char* semaphoreName) {
    TextList properties;
    if (commFile) properties.push_back(property("quarn.commFile", commFile));
    if (semaphoreName) properties.push_back(property("quarn.semaphoreName", semaphoreName));
    if (manualMode) properties.push_back(property("quarn.manualJre", "true"));
    return properties;
}

NarrowText buildClassPathOption(const char* payloadDirectory) {
    // The option opens with a quote and ';', so the list starts with an empty element. Its order
    // is payload jars, payload zips, the runtime jar, then the configured entries.
    NarrowText option("-Djava.class.path=\";");
    // The payload's archives in the order the configuration lists them.
    const char* payloadNames = configString(config::kPayloadFileNames);
    appendArchives(option, payloadDirectory, "jar", payloadNames);
    appendArchives(option, payloadDirectory, "zip", payloadNames);
    appendRuntimeJar(option);
    appendConfiguredEntries(option);
    appendTo(option, "\"");
    return option;
}

TextList buildVmOptions(const TextList& properties, const char* payloadDirectory, const TextList& javaOptions,
                        int javaFeature) {
    TextList options;
    // Environment options come first, so that everything added after them can override them.
    addEnvironmentOptions(options, javaFeature);
    addManifestOptions(options, javaFeature);
    // The user's options file comes before the configured parameters, or,
    // where the configuration lets the user override, after them: the VM
    // takes the last of two options that set the same thing.
    const bool userOverrides = configInt(config::kUserOptionsOverride) != 0;
    if (!userOverrides) addOptionsFile(options);
    options.push_back(buildClassPathOption(payloadDirectory));

    char launcherDirectory[kPathCapacity];
    resolveAgainstLauncher(launcherDirectory, "");
    NarrowText parameters(configString(config::kVmParameters));
    // The variables are substituted before splitting, so the split sees the final text.
    substituteVariables(parameters, launcherDirectory, payloadDirectory);
    splitConfigured(parameters.c_str(), options);
    if (userOverrides) addOptionsFile(options);

    // The command line is UTF-8; the VM takes its options in the code page.
    for (const NarrowText& option : javaOptions) options.push_back(ansiOfUtf8(option.c_str()));

    TextList all;
    for (const NarrowText& property : properties) all.emplace_back(property.c_str(), property.size());
    // `all` already holds the properties, and chooseHeapOptions appends the heap sizes to it. The
    // final order is properties, heap sizes, then every other option. The heap is chosen by
    // looking at `options` only, so an -Xmx there counts as explicit.
    chooseHeapOptions(options, all);
    // The options are moved out of the local list rather than copied.
    for (NarrowText& option : options) all.push_back(static_cast<NarrowText&&>(option));
    return all;
}
