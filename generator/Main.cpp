// quarn-pack: builds launchers from the stub and a configuration file, and
// shows what a launcher carries.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "CodePage.h"
#include "common/ConfigFormat.h"
#include "Defaults.h"
#include "HostPlatform.h"
#include "LauncherFile.h"
#include "PackConfig.h"
#include "RuntimeArchive.h"
#include "StarterConfig.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// A command's name as typed, its one-line synopsis and its help text; kCommands feeds the usage
// text, the help text, findCommand and the did-you-mean list of dispatch.
struct CommandHelp {
    const char* name;
    const char* synopsis;
    const char* details;
};

// The order here is the order of the usage and help listings. helpText cuts each details text at
// its first ". " or ".\n", so the first sentence must end that way. A new command also needs its
// own branch in dispatch.
const CommandHelp kCommands[] = {
    {"init", "quarn-pack init [CONFIG.toml]",
     "Writes a commented starter configuration (quarn.toml by default) for a\n"
     "64-bit launcher. It never overwrites a file.\n"},
    {"build",
     "quarn-pack build CONFIG.toml [-o OUTPUT] [--stub STUB] [--icon ICON.ico] [--architecture x86|x64]\n"
     "                 [--set KEY=VALUE]... [--default KEY=VALUE]... [--property NAME=VALUE]...\n"
     "                 [--payload FILE]... [--relative-to DIR] [@ARGUMENTS]",
     "Writes a launcher: the stub, the configuration block and the payload.\n"
     "  -o, --output FILE     the launcher to write (default: the key 'output')\n"
     "  --stub FILE           the stub to start from (default: the one beside quarn-pack)\n"
     "  --icon FILE.ico       the launcher's icon (default: the key 'icon')\n"
     "  --architecture ARCH   x64 runs 64-bit Java runtimes, x86 32-bit ones\n"
     "                        (default: the key 'architecture', else x86)\n"
     "  --set KEY=VALUE       a key of the configuration and its TOML value, which\n"
     "                        replaces the file's: mainClass=\"a.Main\",\n"
     "                        version.fileVersion=\"1.2.0\", payload=[\"app.jar\"]\n"
     "  --default KEY=VALUE   the same, for a key the file does not set\n"
     "  --property NAME=VALUE ${NAME} in the configuration file's text becomes VALUE\n"
     "                        (inside a string, escaped so that it stays that text)\n"
     "  --payload FILE        a payload file before those of the key 'payload'\n"
     "  --relative-to DIR     relative paths start from DIR, not the file's folder\n"
     "  --settings-origin TEXT  where the --set values after it come from, for\n"
     "                        messages (a build tool's \"<keys>\")\n"
     "  @FILE                 the lines of FILE, each one argument as it stands (no\n"
     "                        quotes or escapes): what build tools should pass\n"
     "On success it prints one line: what it wrote.\n"},
    {"inspect", "quarn-pack inspect LAUNCHER [--json] [--code-page NAME]",
     "Lists the configuration entries (with their key names) and the payload of a\n"
     "launcher, and says where a damaged one breaks.\n"
     "  --json                machine-readable output\n"
     "  --code-page NAME      the code page of the narrow texts (default: windows-1252)\n"},
    {"runtime", "quarn-pack runtime SOURCE -o ARCHIVE [--architecture x86|x64]",
     "Makes the runtime archive a launcher downloads (or carries) from a runtime\n"
     "folder, a vendor's .zip or a .tar.gz: a gzip-compressed tar with one top-level\n"
     "folder. It prints the keys that offer it for download.\n"
     "  -o, --output FILE     the archive to write\n"
     "  --architecture ARCH   refuse a runtime that is not for x86 or x64\n"},
    {"check-stub", "quarn-pack check-stub STUB", "Checks that a stub can carry a configuration block.\n"},
    {"help", "quarn-pack help [COMMAND]", "Shows what a command does and takes.\n"},
};

// Each synopsis on a line of its own, then --version, which has no entry in kCommands.
std::string usageText() {
    std::string text = "usage:\n";
    for (const CommandHelp& command : kCommands) text += "  " + std::string(command.synopsis) + "\n";
    text += "  quarn-pack --version\n"
            "Run 'quarn-pack help COMMAND' for the options of a command.\n";
    return text;
}

// The usage, then each command with the first sentence of its help.
std::string helpText() {
    std::string text = usageText() + "\ncommands:\n";
    for (const CommandHelp& command : kCommands) {
        // Takes whichever comes first of ". " and ".\n". find gives npos when one is absent, so
        // min picks the other, and with neither the whole text is kept. The full stop itself is
        // left out.
        const std::string details = command.details;
        // Its first sentence, which may span lines.
        std::string summary = details.substr(0, std::min(details.find(". "), details.find(".\n")));
        // Line breaks inside the sentence become blanks, so init's summary, which spans two lines
        // of its details, prints on one.
        std::replace(summary.begin(), summary.end(), '\n', ' ');
        std::string name = command.name;
        // Names shorter than 11 characters are padded so the summaries line up, with "check-stub"
        // (10) padded to 11; a longer name is kept whole and pushes its summary right.
        name.resize(std::max<size_t>(name.size(), 11), ' ');
        text += "  " + name + " " + summary + "\n";
    }
    return text;
}

// Exact, case-sensitive comparison with each name; nullptr for anything else, which showHelp
// reports and dispatch uses to decide whether --help applies.
const CommandHelp* findCommand(const std::string& name) {
    for (const CommandHelp& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// An unknown name is a usage error (exit 2) and also prints the usage; a known one prints its
// synopsis and details to standard output.
int showHelp(const std::string& name) {
    const CommandHelp* command = findCommand(name);
    if (!command) {
        std::cerr << "quarn-pack: no command " << name << "\n" << usageText();
        return 2;
    }
    std::cout << "usage: " << command->synopsis << "\n\n" << command->details;
    return 0;
}

// Looks at every argument, not only the first, so "build x.toml --help" shows help instead of
// building.
bool asksForHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// Exit code 2 marks a wrong command line; the commands return 1 when the work itself fails.
int usageError(const std::string& message) {
    std::cerr << "quarn-pack: " << message << "\n" << usageText();
    return 2;
}

// The stub of that architecture and flavour that ships beside the generator.
std::string defaultStubPath(const std::string& architecture, bool console) {
    // For example "x64" with console true gives quarn-stub64-console.exe; any architecture text
    // other than "x64" picks the 32-bit name. The file is looked for in the generator's own
    // folder.
    const std::string name = std::string(architecture == "x64" ? "quarn-stub64" : "quarn-stub") +
                             (console ? "-console" : "") + ".exe";
    return textOf(pathOf(generatorDirectory()) / name);
}

// The line and column of an error "FILE:LINE:COLUMN: ...", or the largest
// place for one that names none.
std::pair<size_t, size_t> placeOf(const std::string& error) {
    // Tries each colon as the start of ":LINE:COLUMN: ". For "C:\a.toml:12:5: bad value" the colon
    // after C is followed by no digit and is skipped; the next one gives (12, 5).
    for (size_t at = error.find(':'); at != std::string::npos; at = error.find(':', at + 1)) {
        size_t line = 0, column = 0, i = at + 1;
        const size_t lineStart = i;
        while (i < error.size() && std::isdigit(static_cast<unsigned char>(error[i]))) line = line * 10 + (error[i++] - '0');
        // At least one digit and a colon right after them are needed, else the search moves on to
        // the next colon.
        if (i == lineStart || i >= error.size() || error[i] != ':') continue;
        const size_t columnStart = ++i;
        while (i < error.size() && std::isdigit(static_cast<unsigned char>(error[i]))) column = column * 10 + (error[i++] - '0');
        // The column needs a digit too, and ": " after it, so "a.toml:12:x" names no place.
        if (i > columnStart && error.compare(i, 2, ": ") == 0) return {line, column};
    }
    // The largest pair sorts errors without a place after every placed one in build's sort.
    return {SIZE_MAX, SIZE_MAX};
}

// What a launcher that is written all the same will lack at its start.
void warnAboutGaps(const LauncherPlan& plan, const std::string& config) {
    // Each narrow kMainClass entry overwrites the pointer, so the last one is checked, the one the
    // launcher keeps.
    const std::string* mainClass = nullptr;
    for (const BlockEntry& entry : plan.entries)
        if (!entry.wide && entry.id == config::kMainClass) mainClass = &entry.bytes;
    // The plan's own warnings come first, then the two checks of what the launcher will start
    // with.
    for (const std::string& warning : plan.warnings) std::cerr << "quarn-pack: warning: " << warning << "\n";
    if (!mainClass || mainClass->empty())
        std::cerr << "quarn-pack: warning: " << config << " names no 'mainClass': the launcher will not know what "
                  << "to start\n";
    else if (*mainClass == "com.example.Main")
        std::cerr << "quarn-pack: warning: 'mainClass' is still the starter's com.example.Main: name your "
                  << "application's main class\n";
    // These warnings never change the exit code, as the launcher is already written when they are
    // printed.
    if (plan.payload.empty())
        std::cerr << "quarn-pack: warning: the payload is empty: the launcher carries no jar of the application "
                  << "(list them in 'payload')\n";
}

// Reads the options, finds the configuration file, loads it into a plan, lets the command line
// override icon, output, architecture and stub, then writes the launcher. Exit 2 on a wrong
// command line, 1 on a failure; nothing is written before the plan and icon load.
int build(const std::vector<std::string>& args) {
    std::string config, output, stub, icon, architecture, settingOrigin;
    ConfigOverrides overrides;
    for (size_t i = 0; i < args.size(); ++i) {
        // These three may repeat and keep their order. Each --set pushes an origin at the same
        // time, so settings[k] and settingOrigins[k] stay paired.
        if ((args[i] == "--set" || args[i] == "--default" || args[i] == "--payload") && i + 1 < args.size()) {
            (args[i] == "--set" ? overrides.settings : args[i] == "--default" ? overrides.defaults : overrides.payload)
                .push_back(args[i + 1]);
            // The origin is that of the latest --settings-origin before this --set, or empty if
            // none came before it.
            if (args[i] == "--set") overrides.settingOrigins.push_back(settingOrigin);
            ++i;
        } else if (args[i] == "--settings-origin" && i + 1 < args.size()) {
            // A build tool's name for where the --set values after it come from.
            settingOrigin = args[++i];
        } else if (args[i] == "--relative-to" && i + 1 < args.size()) {
            overrides.relativeTo = args[++i];
        } else if (args[i] == "--property" && i + 1 < args.size()) {
            const std::string& property = args[++i];
            const size_t equals = property.find('=');
            // Splits at the first '=': "a=b=c" names a with value "b=c", "A=" gives an empty
            // value, and "=x" is refused for its empty name.
            if (equals == std::string::npos || equals == 0) return usageError("--property needs NAME=VALUE");
            overrides.properties.emplace_back(property.substr(0, equals), property.substr(equals + 1));
        } else if ((args[i] == "-o" || args[i] == "--output" || args[i] == "--stub" || args[i] == "--icon" ||
                    args[i] == "--architecture") &&
                   i + 1 < args.size()) {
            (args[i] == "--stub"           ? stub
             : args[i] == "--icon"         ? icon
             : args[i] == "--architecture" ? architecture
                                           : output) = args[i + 1];
            // Given twice, the later value of these options wins.
            ++i;
        } else if (args[i] == "-o" || args[i] == "--output" || args[i] == "--stub" || args[i] == "--icon" ||
                   args[i] == "--set" || args[i] == "--default" || args[i] == "--payload" || args[i] == "--settings-origin" ||
                   args[i] == "--relative-to" || args[i] == "--property") {
            // The option is known; its value is missing.
            const std::string& option = args[i];
            return usageError(option + " needs " +
                              (option == "--set" || option == "--default" ? "KEY=VALUE"
                               : option == "--property"                   ? "NAME=VALUE"
                               : option == "--relative-to"                ? "a folder"
                               : option == "--settings-origin"            ? "a name"
                                                                          : "a file name"));
        } else if (args[i] == "--architecture") {
            // Reached only when --architecture is the last argument, as the branch above lists
            // every other known option.
            return usageError("--architecture needs x86 or x64");
        } else if (!args[i].empty() && args[i][0] == '-') {
            // Any argument starting with '-', a lone "-" too, counts as an option, so it is never
            // taken as a file name.
            return usageError("unknown option " + args[i]);
        } else if (config.empty()) {
            config = args[i];
        } else {
            return usageError("more than one configuration file given");
        }
    }
    // Without a file: the one init writes, in the current folder.
    if (config.empty()) {
        std::error_code ec;
        // Looked for relative to the current folder. With the error_code, a failed check counts as
        // no file rather than throwing.
        if (!fs::is_regular_file(pathOf("quarn.toml"), ec))
            return usageError("build needs a configuration file, and there is no quarn.toml in this folder "
                              "(quarn-pack init writes one)");
        config = "quarn.toml";
    }
    // Checked only after all arguments are read; empty leaves the choice to the file's
    // 'architecture' key.
    if (!architecture.empty() && architecture != "x86" && architecture != "x64")
        return usageError("--architecture must be x86 or x64");

    std::vector<std::string> errors;
    // An empty result means failure, with the reasons in errors.
    auto plan = loadPackConfig(config, errors, overrides);
    if (!plan) {
        // In the order of the file's lines; errors without a place last.
        std::stable_sort(errors.begin(), errors.end(), [](const std::string& a, const std::string& b) {
            // Compares (line, column) pairs; stable_sort keeps errors at the same place, and all
            // placeless ones, in the order loadPackConfig reported them.
            return placeOf(a) < placeOf(b);
        });
        for (const std::string& e : errors) std::cerr << "quarn-pack: " << e << "\n";
        return 1;
    }
    if (!icon.empty()) {
        // --icon replaces any icon the file's key loaded into the plan; a bad icon stops the build
        // before anything is written.
        if (std::string why = loadIconFile(icon, plan->resources.icon); !why.empty()) {
            std::cerr << "quarn-pack: icon '" << icon << "': " << why << "\n";
            return 1;
        }
    }
    // -o wins over the key 'output'.
    if (output.empty()) output = plan->outputPath;
    if (output.empty()) {
        std::cerr << "quarn-pack: no output file: give -o or the key 'output'\n";
        return 1;
    }
    // Must come before the default stub is chosen below, as the stub's name depends on the
    // architecture.
    if (!architecture.empty()) plan->architecture = architecture;
    // An explicit --stub, else the file's stub path, else the shipped stub of this architecture
    // and flavour, a window program when 'console' is unset.
    if (stub.empty())
        stub = plan->stubPath.empty() ? defaultStubPath(plan->architecture, plan->console.value_or(false))
                                      : plan->stubPath;
    WrittenLauncher written;
    // An empty reason means success; written then tells the architecture, flavour and size that
    // were written.
    std::string why = writeLauncher(*plan, stub, output, &written);
    if (!why.empty()) {
        std::cerr << "quarn-pack: " << why << "\n";
        return 1;
    }
    warnAboutGaps(*plan, config);
    const size_t files = plan->payload.size();
    std::cout << "wrote " << output << ": " << written.architecture
              << (written.flavour == "console" ? " console" : "") << " launcher, " << written.size << " bytes, "
              << files << " payload file" << (files == 1 ? "" : "s") << "\n";
    if (!plan->mainClassOrigin.empty()) std::cout << plan->mainClassOrigin << "\n";
    return 0;
}

// The key name of an entry as the configuration file spells it.
std::string keyName(const InspectedEntry& entry) {
    // Matches both id and map, as the narrow and wide maps are looked up apart. A key with a table
    // is spelt "table.name", such as version.fileVersion; entries the generator adds itself are
    // shown in parentheses, and an unknown id gives an empty name.
    for (const NamedKeyInfo& key : namedKeys())
        if (key.id == entry.id && key.wide == entry.wide)
            return *key.table ? std::string(key.table) + "." + key.name : key.name;
    if (!entry.wide && entry.id == config::kPayloadFileCount) return "(payload count)";
    if (!entry.wide && entry.id == config::kRuntimeStoreKey) return "(runtime store key)";
    if (!entry.wide && entry.id == config::kSingleInstanceId) return "(single instance)";
    if (!entry.wide && entry.id == config::kCommandLineRules) return "commandLine";
    if (!entry.wide && entry.id == config::kPayloadFileNames) return "(payload names)";
    if (!entry.wide && entry.id == config::kMainJar) return "(main jar)";
    if (!entry.wide && entry.id == config::kManifestAddOpens) return "(manifest Add-Opens)";
    if (!entry.wide && entry.id == config::kManifestAddExports) return "(manifest Add-Exports)";
    if (!entry.wide && entry.id == config::kManifestEnableNativeAccess) return "(manifest Enable-Native-Access)";
    if (!entry.wide && entry.id == config::kManifestLauncherAgent) return "(manifest Launcher-Agent-Class)";
    return "";
}

// Wide entries are taken as UTF-16LE, narrow ones in the chosen code page; both come out as UTF-8.
std::string shownText(const InspectedEntry& entry, const std::string& codePage) {
    return entry.wide ? utf16leToUtf8(entry.bytes) : codePageToUtf8(entry.bytes, codePage);
}

std::string versionText(const std::array<uint16_t, 4>& parts) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

// Prints the report first, then returns 1 if the file is no launcher or is damaged, so a JSON
// report is printed even for such a file.
int inspect(const std::vector<std::string>& args) {
    std::string launcher;
    std::string codePage = kDefaultCodePage;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--code-page" && i + 1 < args.size()) {
            codePage = args[++i];
            // Checked when read, so an unknown name fails before the launcher is opened.
            if (!isKnownCodePage(codePage)) return usageError("unknown code page " + codePage);
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usageError("unknown option " + args[i]);
        } else if (launcher.empty()) {
            launcher = args[i];
        } else {
            return usageError("more than one launcher given");
        }
    }
    if (launcher.empty()) return usageError("inspect needs a launcher");
    std::string error;
    auto bytes = readWholeFile(launcher, error);
    if (!bytes) {
        std::cerr << "quarn-pack: " << error << "\n";
        return 1;
    }
    Inspection found = inspectLauncher(*bytes);
    // The launcher keeps the last value of an id.
    std::optional<std::string> singleInstance;
    // Keeps the last entry with this id, as the launcher does.
    for (const InspectedEntry& e : found.entries)
        if (!e.wide && e.id == config::kSingleInstanceId) singleInstance = e.bytes;

    if (json) {
        nlohmann::ordered_json out;
        out["file"] = launcher;
        out["fileSize"] = found.fileSize;
        // Empty texts become JSON null, so a reader tests for null rather than for an empty
        // string.
        out["notLauncher"] = found.notLauncher.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(found.notLauncher);
        out["architecture"] = found.architecture;
        out["flavour"] = found.flavour;
        out["singleInstance"] = singleInstance ? nlohmann::ordered_json(*singleInstance) : nlohmann::ordered_json();
        if (found.version) {
            nlohmann::ordered_json version;
            version["fileVersion"] = versionText(found.version->fileVersion);
            version["productVersion"] = versionText(found.version->productVersion);
            for (const auto& [name, value] : found.version->strings) version["strings"][name] = value;
            out["version"] = version;
        } else {
            out["version"] = nullptr;
        }
        out["iconSizes"] = found.iconSizes;
        out["manifest"] = found.manifest;
        out["blockStart"] = found.blockStart;
        out["payloadPosition"] = found.payloadPosition;
        out["entries"] = nlohmann::json::array();
        for (const InspectedEntry& e : found.entries)
            out["entries"].push_back(nlohmann::ordered_json{
                {"id", e.id}, {"name", keyName(e)}, {"map", e.wide ? "wide" : "narrow"}, {"offset", e.offset},
                {"text", shownText(e, codePage)}});
        out["payload"] = nlohmann::json::array();
        for (const InspectedPayloadFile& p : found.payload)
            out["payload"].push_back(nlohmann::ordered_json{
                {"name", codePageToUtf8(p.name, codePage)}, {"size", p.length > 0 ? p.length : 0},
                {"offset", p.offset}});
        out["trailingBytes"] = found.trailingBytes;
        out["damage"] = found.damage.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(found.damage);
        std::cout << out.dump(2) << "\n";
    } else if (found.notLauncher.empty()) {
        std::cout << "file: " << launcher << " (" << found.fileSize << " bytes, " << found.architecture << ", "
                  << found.flavour << " program)\n";
        std::cout << "single instance: " << (singleInstance ? *singleInstance : "no") << "\n";
        if (found.version) {
            std::cout << "version: file " << versionText(found.version->fileVersion) << ", product "
                      << versionText(found.version->productVersion) << "\n";
            for (const auto& [name, value] : found.version->strings)
                std::cout << "  " << name << ": " << value << "\n";
        }
        if (!found.iconSizes.empty()) {
            std::cout << "icon sizes:";
            for (int size : found.iconSizes) std::cout << " " << size;
            std::cout << "\n";
        }
        if (!found.manifest.empty()) {
            std::cout << "manifest:";
            for (const auto& [name, value] : found.manifest) std::cout << " " << name << " " << value << ";";
            std::cout << "\n";
        }
        // A negative start means no configuration block was found, and the line is left out.
        if (found.blockStart >= 0) std::cout << "configuration block at offset " << found.blockStart << "\n";
        for (const InspectedEntry& e : found.entries) {
            std::string text = shownText(e, codePage);
            std::string escaped;
            // Carriage returns and line feeds are shown as \r and \n, so each entry stays on one
            // line of the report.
            for (char c : text) {
                if (c == '\r') escaped += "\\r";
                else if (c == '\n') escaped += "\\n";
                else escaped += c;
            }
            std::string name = keyName(e);
            // Names are padded to 22 columns and ids right-aligned in 5, so the texts line up.
            name.resize(std::max<size_t>(name.size(), 22), ' ');
            std::cout << "  " << (e.wide ? "wide  " : "narrow") << " " << std::setw(5) << e.id << "  " << name << "  "
                      << escaped << "\n";
        }
        if (found.payloadPosition >= 0) {
            std::cout << "payload at offset " << found.payloadPosition << ": " << found.payload.size()
                      << " file(s)\n";
            for (const InspectedPayloadFile& p : found.payload)
                std::cout << "  " << codePageToUtf8(p.name, codePage) << "  "
                          << (p.length > 0 ? p.length : 0) << " bytes\n";
            if (found.trailingBytes)
                std::cout << found.trailingBytes << " byte(s) after the payload\n";
        }
    }
    // A file that is no launcher also shows the damage text, which tells where the check stopped.
    if (!found.notLauncher.empty()) {
        std::cerr << "quarn-pack: " << launcher << " is not a quarn launcher: " << found.notLauncher << " ("
                  << found.damage << ")\n";
        return 1;
    }
    if (!found.damage.empty()) {
        std::cerr << "quarn-pack: " << launcher << " is damaged: " << found.damage << "\n";
        return 1;
    }
    return 0;
}

int runtime(const std::vector<std::string>& args) {
    std::string source, output, architecture;
    for (size_t i = 0; i < args.size(); ++i) {
        // -o and --architecture, given twice, keep the later value.
        if ((args[i] == "-o" || args[i] == "--output" || args[i] == "--architecture") && i + 1 < args.size()) {
            (args[i] == "--architecture" ? architecture : output) = args[i + 1];
            ++i;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usageError("unknown option " + args[i]);
        } else if (source.empty()) {
            source = args[i];
        } else {
            return usageError("more than one runtime given");
        }
    }
    if (source.empty() || output.empty()) return usageError("runtime needs a runtime and -o ARCHIVE");
    if (!architecture.empty() && architecture != "x86" && architecture != "x64")
        return usageError("--architecture must be x86 or x64");
    RuntimeArchive archive;
    // The archive is made first and then copied to the output, replacing a file already there; on
    // failure no output is written.
    if (std::string why = makeRuntimeArchive(source, architecture, archive); !why.empty()) {
        std::cerr << "quarn-pack: " << why << "\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::copy_file(pathOf(archive.file->path()), pathOf(output),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::cerr << "quarn-pack: cannot write " << output << " (" << ec.message() << ")\n";
        return 1;
    }
    // The last two lines print the archive's size and hash as TOML lines, in the form the
    // configuration file takes them.
    std::cout << "wrote " << output << ": " << archive.processor << " runtime " << archive.home << ", "
              << archive.size << " bytes\n"
              << "jreArchiveSize = " << archive.tarSize << "\n"
              << "jreArchiveSha256 = \"" << archive.sha256 << "\"\n";
    return 0;
}

int checkStub(const std::vector<std::string>& args) {
    // Exactly one argument; no options are accepted.
    if (args.size() != 1) return usageError("check-stub needs exactly one stub");
    std::string error;
    auto bytes = readWholeFile(args[0], error);
    if (!bytes) {
        std::cerr << "quarn-pack: " << error << "\n";
        return 1;
    }
    std::string why = checkStubLayout(*bytes);
    if (!why.empty()) {
        std::cerr << "quarn-pack: stub " << args[0] << " cannot be used: " << why << "\n";
        return 1;
    }
    // The layout check passed, so the architecture is read from a stub known to have the layout.
    std::cout << args[0] << ": layout ok, " << stubArchitecture(*bytes) << ", " << bytes->size() << " bytes\n";
    return 0;
}

int init(const std::vector<std::string>& args) {
    // With no argument the file is quarn.toml in the current folder, the name build looks for when
    // given none.
    if (args.size() > 1) return usageError("init takes at most one file name");
    const std::string path = args.empty() ? "quarn.toml" : args[0];
    std::error_code ec;
    // Any existing entry of that name, a folder too, stops it, so a file is never overwritten.
    if (fs::exists(pathOf(path), ec)) {
        std::cerr << "quarn-pack: " << path << " already exists; nothing was written\n";
        return 1;
    }
    const fs::path folder = pathOf(path).parent_path();
    // A bare file name has an empty parent, the current folder, which is not checked.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        std::cerr << "quarn-pack: cannot write " << path << ": the folder " << textOf(folder)
                  << " does not exist; make it first, or name a file in an existing folder\n";
        return 1;
    }
    std::ofstream out(pathOf(path), std::ios::binary);
    out << kStarterConfig;
    // Closing first makes a failed write of the last buffered bytes show in the stream state
    // tested next.
    out.close();
    if (!out) {
        std::cerr << "quarn-pack: cannot write " << path << ": the folder may be read-only, or the disk full\n";
        return 1;
    }
    std::cout << "wrote " << path << "; edit it, then run: quarn-pack build " << path << "\n";
    return 0;
}

}  // namespace

// "@FILE" stands for the arguments FILE holds, one a line (UTF-8, a CR
// before the LF dropped), taken as they are: no quotes, no escapes. Build
// tools pass their settings this way, as no command line of Windows
// keeps quotes and blanks the same for every program that starts another.
static bool expandArgumentFiles(std::vector<std::string>& args) {
    // One level only: a line of the file that starts with '@' is kept as an argument. A lone "@"
    // is also an argument. For "a\r\nb\n" the result is "a" and "b": the final line feed adds no
    // empty argument, but an empty line inside the file does.
    std::vector<std::string> expanded;
    for (const std::string& arg : args) {
        if (arg.size() < 2 || arg[0] != '@') {
            expanded.push_back(arg);
            continue;
        }
        std::string error;
        auto text = readWholeFile(arg.substr(1), error);
        if (!text) {
            std::cerr << "quarn-pack: argument file " << arg.substr(1) << ": " << error << "\n";
            // The caller exits with 2, the code of a wrong command line.
            return false;
        }
        size_t start = 0;
        while (start < text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            std::string line = text->substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            expanded.push_back(std::move(line));
            start = end + 1;
        }
    }
    args = std::move(expanded);
    return true;
}

static int dispatch(std::vector<std::string> args) {
    // Expanded before anything else, so an argument file may hold the command name itself.
    if (!expandArgumentFiles(args)) return 2;
    if (args.empty()) {
        std::cerr << usageText();
        return 2;
    }
    // "help" alone acts as --help and shows the list of commands.
    if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
        std::cout << helpText();
        return 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "help") {
        // "help --help" shows the help of help; otherwise exactly one command name must follow.
        if (asksForHelp(args)) return showHelp("help");
        return args.size() == 1 ? showHelp(args[0]) : usageError("help takes one command");
    }
    // Only a known command shows its help for --help; an unknown one falls through to the error at
    // the end.
    if (findCommand(command) && asksForHelp(args)) return showHelp(command);
    if (command == "build") return build(args);
    if (command == "inspect") return inspect(args);
    if (command == "check-stub") return checkStub(args);
    if (command == "runtime") return runtime(args);
    if (command == "init") return init(args);
    // Taken only as the first argument; after a command it is an unknown option.
    if (command == "--version") {
        std::cout << "quarn-pack " << QUARN_VERSION << "\n";
        return 0;
    }
    std::vector<std::string> names;
    for (const CommandHelp& known : kCommands) names.emplace_back(known.name);
    // didYouMean adds a suggestion taken from the command names.
    return usageError("unknown command " + command + didYouMean(command, names));
}

// Every input is checked where it is read; this is the last line of
// defence, so that nothing a user gives ends in an abort.
static int guardedDispatch(std::vector<std::string> args) {
    // Exceptions become exit code 1 with a message.
    try {
        return dispatch(std::move(args));
    } catch (const std::exception& failure) {
        std::cerr << "quarn-pack: internal error: " << failure.what() << "\n";
    } catch (...) {
        std::cerr << "quarn-pack: internal error\n";
    }
    return 1;
}

#ifdef _WIN32
// The arguments as the system has them (UTF-16), passed on as UTF-8.
int wmain(int argc, wchar_t** argv) {
    // The console shows this program's output as UTF-8, the encoding every text it prints is in.
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(textOf(fs::path(argv[i])));
    return guardedDispatch(std::move(args));
}
#else
// Elsewhere the arguments are passed on as the bytes the system gives.
int main(int argc, char** argv) { return guardedDispatch(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
