// quarn-pack: builds launchers from the stub and a configuration file, and
// shows what a launcher carries.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CodePage.h"
#include "Defaults.h"
#include "HostPlatform.h"
#include "LauncherFile.h"
#include "PackConfig.h"
#include "StarterConfig.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage:\n"
    "  quarn-pack build CONFIG.toml [-o OUTPUT] [--stub STUB] [--icon ICON.ico]\n"
    "                   [--architecture x86|x64]\n"
    "      write a launcher: the stub, the configuration block and the payload;\n"
    "      x86 (the default) runs 32-bit Java runtimes, x64 64-bit ones\n"
    "  quarn-pack init [CONFIG.toml]\n"
    "      write a commented starter configuration (quarn.toml by default)\n"
    "  quarn-pack inspect LAUNCHER [--json] [--code-page NAME]\n"
    "      list the configuration entries and the payload of a launcher\n"
    "  quarn-pack check-stub STUB\n"
    "      check that a stub can carry a configuration block\n"
    "  quarn-pack --version\n";

int usageError(const std::string& message) {
    std::cerr << "quarn-pack: " << message << "\n" << kUsage;
    return 2;
}

// The stub of that architecture that ships beside the generator.
std::string defaultStubPath(const std::string& architecture) {
    return textOf(pathOf(generatorDirectory()) / (architecture == "x64" ? "quarn-stub64.exe" : "quarn-stub.exe"));
}

int build(const std::vector<std::string>& args) {
    std::string config, output, stub, icon, architecture;
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output" || args[i] == "--stub" || args[i] == "--icon" ||
             args[i] == "--architecture") &&
            i + 1 < args.size()) {
            (args[i] == "--stub"           ? stub
             : args[i] == "--icon"         ? icon
             : args[i] == "--architecture" ? architecture
                                           : output) = args[i + 1];
            ++i;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usageError("unknown option " + args[i]);
        } else if (config.empty()) {
            config = args[i];
        } else {
            return usageError("more than one configuration file given");
        }
    }
    if (config.empty()) return usageError("build needs a configuration file");
    if (!architecture.empty() && architecture != "x86" && architecture != "x64")
        return usageError("--architecture must be x86 or x64");

    std::vector<std::string> errors;
    auto plan = loadPackConfig(config, errors);
    if (!plan) {
        for (const std::string& e : errors) std::cerr << "quarn-pack: " << e << "\n";
        return 1;
    }
    if (!icon.empty()) {
        if (std::string why = loadIconFile(icon, plan->resources.icon); !why.empty()) {
            std::cerr << "quarn-pack: icon '" << icon << "': " << why << "\n";
            return 1;
        }
    }
    if (output.empty()) output = plan->outputPath;
    if (output.empty()) {
        std::cerr << "quarn-pack: no output file: give -o or the key 'output'\n";
        return 1;
    }
    if (!architecture.empty()) plan->architecture = architecture;
    if (stub.empty()) stub = plan->stubPath.empty() ? defaultStubPath(plan->architecture) : plan->stubPath;
    std::string why = writeLauncher(*plan, stub, output);
    if (!why.empty()) {
        std::cerr << "quarn-pack: " << why << "\n";
        return 1;
    }
    return 0;
}

std::string shownText(const InspectedEntry& entry, const std::string& codePage) {
    return entry.wide ? utf16leToUtf8(entry.bytes) : codePageToUtf8(entry.bytes, codePage);
}

int inspect(const std::vector<std::string>& args) {
    std::string launcher;
    std::string codePage = kDefaultCodePage;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--code-page" && i + 1 < args.size()) {
            codePage = args[++i];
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

    if (json) {
        nlohmann::ordered_json out;
        out["file"] = launcher;
        out["fileSize"] = found.fileSize;
        out["architecture"] = found.architecture;
        out["blockStart"] = found.blockStart;
        out["payloadPosition"] = found.payloadPosition;
        out["entries"] = nlohmann::json::array();
        for (const InspectedEntry& e : found.entries)
            out["entries"].push_back(nlohmann::ordered_json{
                {"id", e.id}, {"map", e.wide ? "wide" : "narrow"}, {"offset", e.offset},
                {"text", shownText(e, codePage)}});
        out["payload"] = nlohmann::json::array();
        for (const InspectedPayloadFile& p : found.payload)
            out["payload"].push_back(nlohmann::ordered_json{
                {"name", codePageToUtf8(p.name, codePage)}, {"size", p.length > 0 ? p.length : 0},
                {"offset", p.offset}});
        out["trailingBytes"] = found.trailingBytes;
        out["damage"] = found.damage.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(found.damage);
        std::cout << out.dump(2) << "\n";
    } else {
        std::cout << "file: " << launcher << " (" << found.fileSize << " bytes, " << found.architecture << ")\n";
        if (found.blockStart >= 0) std::cout << "configuration block at offset " << found.blockStart << "\n";
        for (const InspectedEntry& e : found.entries) {
            std::string text = shownText(e, codePage);
            std::string escaped;
            for (char c : text) {
                if (c == '\r') escaped += "\\r";
                else if (c == '\n') escaped += "\\n";
                else escaped += c;
            }
            std::cout << "  " << (e.wide ? "wide  " : "narrow") << " " << e.id << "  " << escaped << "\n";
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
    if (!found.damage.empty()) {
        std::cerr << "quarn-pack: " << launcher << " is damaged: " << found.damage << "\n";
        return 1;
    }
    return 0;
}

int checkStub(const std::vector<std::string>& args) {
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
    std::cout << args[0] << ": layout ok, " << stubArchitecture(*bytes) << ", " << bytes->size() << " bytes\n";
    return 0;
}

int init(const std::vector<std::string>& args) {
    if (args.size() > 1) return usageError("init takes at most one file name");
    const std::string path = args.empty() ? "quarn.toml" : args[0];
    std::error_code ec;
    if (fs::exists(pathOf(path), ec)) {
        std::cerr << "quarn-pack: " << path << " already exists; nothing was written\n";
        return 1;
    }
    std::ofstream out(pathOf(path), std::ios::binary);
    out << kStarterConfig;
    out.close();
    if (!out) {
        std::cerr << "quarn-pack: cannot write " << path << "\n";
        return 1;
    }
    std::cout << "wrote " << path << "; edit it, then run: quarn-pack build " << path << "\n";
    return 0;
}

}  // namespace

static int dispatch(std::vector<std::string> args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "build") return build(args);
    if (command == "inspect") return inspect(args);
    if (command == "check-stub") return checkStub(args);
    if (command == "init") return init(args);
    if (command == "--version") {
        std::cout << "quarn-pack " << QUARN_VERSION << "\n";
        return 0;
    }
    return usageError("unknown command " + command);
}

// Every input is checked where it is read; this is the last line of
// defence, so that nothing a user gives ends in an abort.
static int guardedDispatch(std::vector<std::string> args) {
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
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(textOf(fs::path(argv[i])));
    return guardedDispatch(std::move(args));
}
#else
int main(int argc, char** argv) { return guardedDispatch(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
