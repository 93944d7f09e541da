// The generator's configuration file (TOML) and what it turns into: the
// entries of the configuration block and the list of payload files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "LauncherResources.h"

struct BlockEntry {
    bool wide = false;
    int32_t id = 0;
    std::string bytes;  // code-page text (narrow) or UTF-16LE (wide)
};

struct PayloadFile {
    std::string sourcePath;  // where the generator reads it
    std::string name;        // the plain file name it gets at run time
    std::shared_ptr<TemporaryFile> made;  // a file the generator made (the runtime archive) at sourcePath
};

struct LauncherPlan {
    std::string stubPath;    // empty: the caller's default
    std::string outputPath;  // empty: the caller must give one
    std::string codePage;
    std::string architecture;  // "x86", "x64", or empty: the stub's, else x86
    std::optional<bool> console;  // the key 'console'; unset: the stub's, else a window program
    std::string consolePlace;     // "FILE:LINE:COLUMN" of that key, for messages
    std::vector<BlockEntry> entries;  // in block order; later ids win
    std::vector<PayloadFile> payload;
    std::string runtimeSource;     // the key 'runtime', when the generator made the archive
    std::string runtimeProcessor;  // "x86" or "x64": what that runtime is built for
    LauncherResources resources;
    std::string mainClassOrigin;        // "main class X from the manifest of app.jar", when read there
    std::vector<std::string> warnings;  // what the build should say but does not stop for
};

// What a build tool adds to the configuration file: values for `${NAME}`
// in its text (replaced before it is read; other `${...}` stay as they
// are); settings "KEY=VALUE" (a TOML key, dotted for a table such as
// version.fileVersion, and a TOML value) that replace the file's, and
// defaults of the same form that only fill keys the file lacks; and
// payload files that come before the file's own.
struct ConfigOverrides {
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> settings;
    // Where each of `settings` came from, for messages ("<keys> in the
    // POM"); empty: the --set option itself.
    std::vector<std::string> settingOrigins;
    std::vector<std::string> defaults;
    std::vector<std::string> payload;
    std::string relativeTo;  // the folder relative paths start from; empty: the file's
};

// Reads and checks the configuration file. Relative paths in it are taken
// relative to the file's directory. Returns nothing and fills `errors`
// (each "file:line:column: message") when anything is wrong.
std::optional<LauncherPlan> loadPackConfig(const std::string& path, std::vector<std::string>& errors,
                                           const ConfigOverrides& overrides = {});

// Where each named key of the file lands in the block, for documentation
// and tests.
struct NamedKeyInfo {
    const char* table;  // "" for top-level keys, "texts" for the texts
    const char* name;
    int32_t id;
    bool wide;
};
const std::vector<NamedKeyInfo>& namedKeys();

// "; did you mean 'build'?" for the known name nearest to `name`, when it
// is near enough to be a slip of the keyboard; else "".
std::string didYouMean(const std::string& name, const std::vector<std::string>& known);
