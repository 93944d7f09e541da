/*
 * Reads a TOML launcher configuration and turns it into a LauncherPlan: payload files, resources
 * (icon, version information, manifest), flags, and a list of numbered narrow and wide text
 * entries for the launcher's block. loadPackConfig checks that the file exists and hands it to a
 * Loader. load reads the text, rejects UTF-16, substitutes properties, parses it, merges the --set
 * and --default settings, and then reads each section in a fixed order, because later readers
 * depend on what earlier ones stored. Problems are gathered in the caller's error list rather than
 * thrown. load checks that list at several stages, and any error means no plan is returned.
 */
#include "PackConfig.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>

#include "CodePage.h"
#include "ConfigKeys.h"
#include "common/ConfigFormat.h"
#include "common/PathText.h"
#include "common/VersionText.h"
#include "Defaults.h"
#include "HostPlatform.h"
#include "JarManifest.h"
#include "LauncherFile.h"
#include "PropertyText.h"
#include "RuntimeArchive.h"
#include "Sha256.h"

namespace fs = std::filesystem;

namespace {

// The runtime archive's name in the payload, shipped or made from 'runtime'.
constexpr const char* kRuntimeArchiveName = "jre.tar.gz";

// Holds the state of one configuration read. The entries, the payload and the sets of given ids
// fill up as the read* methods run in load's order. Errors go into the caller's vector.
class Loader {
public:
    // Relative paths resolve against overrides.relativeTo when it is given, and otherwise against
    // the configuration file's directory. The error vector and the overrides are held by
    // reference, so the Loader must not outlive them.
    Loader(const std::string& path, std::vector<std::string>& errors, const ConfigOverrides& overrides)
        : path_(path),
          base_(overrides.relativeTo.empty() ? pathOf(path).parent_path() : pathOf(overrides.relativeTo)),
          errors_(errors),
          overrides_(overrides) {}

    // Meant to be called once per Loader, since it moves plan_ out at the end.
    std::optional<LauncherPlan> load();

private:
    // Formats the message as "path:line:column: message" for a node read from the file, for
    // example "app.toml:12:5: ...". A node merged in from a setting is named by its recorded
    // origin. A node with no line is named "--set". With no node, only the file path is given.
    void error(const toml::node* node, const std::string& message) {
        std::string where = path_;
        if (node) {
            const auto& begin = node->source().begin;
            // A value given with --set has no place in the file: it is
            // named as it was given.
            const auto given = settingOrigins_.find(node);
            if (given != settingOrigins_.end())
                where = given->second;
            else if (begin.line == 0)
                where = "--set";
            else
                where += ":" + std::to_string(begin.line) + ":" + std::to_string(begin.column);
        }
        errors_.push_back(where + ": " + message);
    }

    // A file-level key that is true or false; nothing when it is absent
    // (or, with an error, not a boolean).
    std::optional<bool> booleanKey(const toml::table& table, const char* key) {
        const toml::node* node = table.get(key);
        if (!node) return std::nullopt;
        // value_exact accepts only a TOML boolean, so 0 or 1 is refused here.
        if (auto flag = node->value_exact<bool>()) return *flag;
        error(node, "'" + std::string(key) + "' must be true or false, not " + typeName(*node));
        return std::nullopt;
    }

    // Accepts only a TOML string; any other type is reported by name under `key`, and the result
    // is empty.
    std::optional<std::string> stringOf(const toml::node& node, const std::string& key) {
        if (auto text = node.value_exact<std::string>()) return *text;
        error(&node, "'" + key + "' must be a string, not " + typeName(node));
        return std::nullopt;
    }

    // Gives the article and type name used in messages. Every node type not listed falls into the
    // date-or-time wording.
    static std::string typeName(const toml::node& node) {
        switch (node.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a floating-point number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::array: return "an array";
        case toml::node_type::table: return "a table";
        default: return "a date or time";
        }
    }

    // A relative path is joined to base_ and normalised lexically, without touching the
    // filesystem. For example, base "C:/app" and "../lib/a.jar" give "C:/lib/a.jar". Absolute
    // paths pass through unchanged.
    std::string resolve(const std::string& relative) const {
        const fs::path p = pathOf(relative);
        return textOf(p.is_absolute() ? p : (base_ / p).lexically_normal());
    }

    // The value of a named key as UTF-8 text, checked against its kind.
    std::optional<std::string> valueText(const toml::node& node, const KeyRule& key);
    void addText(const toml::node* node, int32_t id, bool wide, const std::string& utf8,
                 const std::string& key, bool isMessage);
    void readNamed(const toml::table& table, const KeyRule* begin, const KeyRule* end,
                   const std::string& prefix, const std::set<std::string>& skip = {});
    std::optional<std::string> tableItem(const toml::table& item, const std::string& name, bool classPath);
    void checkVersionBounds(const toml::table& root);
    void readPayload(const toml::node& node);
    // Checks a payload file's name and source and adds it; false (with an
    // error at `at`, or for the whole file without one) when it cannot be.
    bool addPayloadFile(const toml::node* at, PayloadFile file);
    void readRuntime(const toml::table& root);
    void readFlavour(const toml::table& root);
    void readCommandLine(const toml::table& root);
    void readRaw(const toml::node& node);
    void readIcon(const toml::node& node);
    void readVersion(const toml::node& node);
    void readManifest(const toml::node& node);
    void checkHeapBounds(const toml::table& root);
    void readMainJar();

    // The configuration path as given; it is also the file part of every located error.
    std::string path_;
    fs::path base_;
    std::vector<std::string>& errors_;
    const ConfigOverrides& overrides_;
    // The nodes that --set and --default put into the file's table, and how
    // each was given.
    std::map<const toml::node*, std::string> settingOrigins_;
    // The result under construction; load moves it out when it succeeds.
    LauncherPlan plan_;
    std::map<std::u32string, std::string> payloadNames_;  // as Windows compares them -> as given
    // Ids set by named keys, kept separately for narrow and wide entries. Default texts and
    // derived entries skip any id found here, so a configured value is never duplicated.
    std::set<int32_t> givenNarrow_, givenWide_;
    // Entries from named keys, defaults and derived values; load sorts them before writing them
    // out.
    std::vector<BlockEntry> named_;
    // Entries from the 'raw' table. They are appended after everything else, so they win over any
    // earlier entry with the same id.
    std::vector<BlockEntry> raw_;
};

// Turns one key's value into the text stored in its entry, checking it against the key's kind.
// Numbers become decimal text. For example, minimumVersion = 11 gives "11", and a Flag of true
// gives "1". On any mismatch it reports an error and returns nothing.
std::optional<std::string> Loader::valueText(const toml::node& node, const KeyRule& key) {
    const std::string name = key.name;
    switch (key.kind) {
    case Kind::Text: return stringOf(node, name);
    case Kind::Sha256: {
        auto text = stringOf(node, name);
        if (!text) return std::nullopt;
        if (text->size() != 64 || text->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error(&node, "'" + name + "' must be a SHA-256 digest: 64 hexadecimal digits");
            return std::nullopt;
        }
        return text;
    }
    case Kind::Version: {
        // A whole number is the version it reads as; any other number has
        // lost its text ("1.80" is 1.8) and must be written as a string.
        if (auto number = node.value_exact<int64_t>(); number && *number >= 0) return std::to_string(*number);
        if (node.is_floating_point()) {
            error(&node, "'" + name + "' must be written as a string, such as \"1.8\": a number loses its digits");
            return std::nullopt;
        }
        auto text = stringOf(node, name);
        if (!text) return std::nullopt;
        // An empty string is let through unchecked, so "" is a valid version value.
        if (!text->empty() && !isVersionBound(text->c_str())) {
            error(&node, "'" + name + "' must be a Java version such as \"11\", \"17.0.2\" or \"1.8.0_45\", not \"" +
                             *text + "\"");
            return std::nullopt;
        }
        return text;
    }
    case Kind::Character: {
        auto text = stringOf(node, name);
        if (!text) return std::nullopt;
        if (text->size() != 1) {
            error(&node, "'" + name + "' must be one character (such as \"e\" or \"i\")");
            return std::nullopt;
        }
        return text;
    }
    case Kind::Integer:
        if (auto number = node.value_exact<int64_t>()) {
            // Values that fit int64 but not int32 are refused, because the launcher reads them as
            // 32-bit.
            if (*number < INT32_MIN || *number > INT32_MAX) {
                error(&node, "'" + name + "' is out of the 32-bit range");
                return std::nullopt;
            }
            return std::to_string(*number);
        }
        error(&node, "'" + name + "' must be an integer, not " + typeName(node));
        return std::nullopt;
    case Kind::Percent:
    case Kind::Megabytes: {
        // Percent takes 1 to 100 and Megabytes takes 1 to INT32_MAX. Zero and negative values are
        // refused for both.
        const int64_t low = 1, high = key.kind == Kind::Percent ? 100 : INT32_MAX;
        if (auto number = node.value_exact<int64_t>(); number && *number >= low && *number <= high)
            return std::to_string(*number);
        error(&node, "'" + name + "' must be " +
                         (key.kind == Kind::Percent ? "a percentage from 1 to 100" : "a size in MB from 1 up"));
        return std::nullopt;
    }
    case Kind::ByteCount:
        if (auto number = node.value_exact<int64_t>()) {
            // Only a lower bound applies; any non-negative int64 is accepted.
            if (*number < 0) {
                error(&node, "'" + name + "' must not be negative");
                return std::nullopt;
            }
            return std::to_string(*number);
        }
        error(&node, "'" + name + "' must be an integer, not " + typeName(node));
        return std::nullopt;
    case Kind::Flag:
        if (auto flag = node.value_exact<bool>()) return std::string(*flag ? "1" : "0");
        // An integer Flag is passed through as written, with no range check, so 2 gives "2".
        if (auto number = node.value_exact<int64_t>()) return std::to_string(*number);
        error(&node, "'" + name + "' must be true, false or an integer, not " + typeName(node));
        return std::nullopt;
    case Kind::TextList:
    case Kind::ClassPath:
    case Kind::SearchList:
        // A single string is taken as the whole list, as written. value_exact cannot be empty
        // here, because is_string was checked first.
        if (node.is_string()) return *node.value_exact<std::string>();
        if (const toml::array* items = node.as_array()) {
            std::string joined;
            // Array items are joined with ';', so ["a.jar", "b.jar"] gives "a.jar;b.jar", and an
            // empty array gives "". The first failing item stops the join.
            for (size_t i = 0; i < items->size(); ++i) {
                const std::string itemName = name + "[" + std::to_string(i) + "]";
                const toml::node& itemNode = *items->get(i);
                // Table items are allowed only for ClassPath and SearchList. For TextList a table
                // goes to stringOf and is reported as not a string.
                auto item = itemNode.is_table() && key.kind != Kind::TextList
                                ? tableItem(*itemNode.as_table(), itemName, key.kind == Kind::ClassPath)
                                : stringOf(itemNode, itemName);
                if (!item) return std::nullopt;
                if (i) joined += ';';
                joined += *item;
            }
            return joined;
        }
        error(&node, "'" + name + "' must be a string or an array of " +
                         (key.kind == Kind::TextList ? "strings" : "strings and tables") + ", not " +
                         typeName(node));
        return std::nullopt;
    }
    return std::nullopt;
}

// Encodes one table item of a class path or search list. The table must hold exactly one key from
// the matching form list, plus an optional 'required' for class paths. The result is the form's
// letter, then '1' or '0' for required (class paths only), then the text. For example, required =
// false with text "lib" gives the letter followed by "0lib".
std::optional<std::string> Loader::tableItem(const toml::table& item, const std::string& name,
                                             bool classPath) {
    const ItemForm* forms = classPath ? std::begin(kClassPathForms) : std::begin(kSearchForms);
    const ItemForm* formsEnd = classPath ? std::end(kClassPathForms) : std::end(kSearchForms);
    // The list of allowed keys, such as "k1, k2", is built only for the error messages.
    std::string allowed;
    for (const ItemForm* f = forms; f != formsEnd; ++f) allowed += std::string(allowed.empty() ? "" : ", ") + f->key;
    if (classPath) allowed += " (with required)";

    const ItemForm* form = nullptr;
    const toml::node* value = nullptr;
    // A class-path item is required unless it says otherwise.
    bool required = true;
    bool ok = true;
    // Every key is checked before giving up, so unknown, duplicate and badly typed keys are all
    // reported in one run.
    for (const auto& [k, v] : item) {
        const std::string key(k.str());
        if (classPath && key == "required") {
            if (auto flag = v.value_exact<bool>()) {
                required = *flag;
            } else {
                error(&v, "'" + name + ".required' must be true or false, not " + typeName(v));
                ok = false;
            }
            continue;
        }
        const ItemForm* found = std::find_if(forms, formsEnd, [&](const ItemForm& f) { return key == f.key; });
        if (found == formsEnd) {
            error(&v, "unknown key '" + name + "." + key + "' (use one of " + allowed + ")");
            ok = false;
        } else if (form) {
            error(&v, "'" + name + "' has both '" + form->key + "' and '" + key + "'; give one");
            ok = false;
        } else {
            form = found;
            value = &v;
        }
    }
    if (!ok) return std::nullopt;
    if (!form) {
        error(&item, "'" + name + "' needs one of " + allowed);
        return std::nullopt;
    }
    std::string text;
    if (form->hasText) {
        auto given = stringOf(*value, name + "." + form->key);
        if (!given) return std::nullopt;
        // The text is refused if it is empty or contains ';', because ';' separates the items of
        // the joined list.
        if (given->empty() || given->find(';') != std::string::npos) {
            error(value, "'" + name + "." + form->key + "' must be a non-empty text without ';'");
            return std::nullopt;
        }
        text = *given;
    } else if (value->value_exact<bool>() != std::optional<bool>(true)) {
        error(value, "'" + name + "." + form->key + "' can only be true");
        return std::nullopt;
    }
    // The first character of the entry is the form's letter; the text, if any, follows it.
    std::string entry(1, form->letter);
    if (classPath) entry += required ? '1' : '0';
    return entry + text;
}

// Every CR LF pair is first reduced to LF, and lone CRs are kept. A narrow text then turns each LF
// back into CR LF. For example, "a\r\nb\nc" gives "a\r\nb\r\nc" when narrow and "a\nb\nc" when
// wide.
std::string withLineBreaks(const std::string& text, bool wide) {
    // Narrow messages break lines with CR LF, wide texts with LF.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && !wide) out += '\r';
        out += text[i];
    }
    return out;
}

// Encodes a value and adds it to named_. Wide texts are encoded as UTF-16LE, and narrow ones in
// plan_.codePage, so the code page must be settled before the first call. Only message texts get
// their line breaks rewritten. If the text cannot be encoded, it is reported and not added.
void Loader::addText(const toml::node* node, int32_t id, bool wide, const std::string& utf8,
                     const std::string& key, bool isMessage) {
    const std::string text = isMessage ? withLineBreaks(utf8, wide) : utf8;
    std::string problem;
    auto bytes = wide ? utf8ToUtf16le(text, problem) : utf8ToCodePage(text, plan_.codePage, problem);
    if (!bytes) {
        error(node, "'" + key + "': " + problem);
        return;
    }
    named_.push_back(BlockEntry{wide, id, *bytes});
}

// Reads each key of `table` against the rules from `begin` to `end`. Keys in `skip` are handled
// elsewhere and left alone here. They are still offered as suggestions, so a misspelt file-level
// key gets a hint. The prefix names the key in messages. Only "texts." values are treated as
// messages for line breaks.
void Loader::readNamed(const toml::table& table, const KeyRule* begin, const KeyRule* end,
                       const std::string& prefix, const std::set<std::string>& skip) {
    for (const auto& [name, node] : table) {
        const std::string key(name.str());
        // Skipped keys are handled by their own readers in load.
        if (skip.count(key)) continue;
        const KeyRule* rule = std::find_if(begin, end, [&](const KeyRule& k) { return key == k.name; });
        if (rule == end) {
            std::vector<std::string> known;
            for (const KeyRule* k = begin; k != end; ++k) known.push_back(k->name);
            known.insert(known.end(), skip.begin(), skip.end());
            error(&node, "unknown key '" + prefix + key + "'" + suggestion(key, known, prefix));
            continue;
        }
        auto text = valueText(node, *rule);
        // A rejected value has already been reported; its id is not marked as given.
        if (!text) continue;
        (rule->wide ? givenWide_ : givenNarrow_).insert(rule->id);
        // Marking the id before encoding means a default text never refills an id whose configured
        // value failed; the error stops the build anyway.
        addText(&node, rule->id, rule->wide, *text, prefix + key, prefix == "texts.");
    }
}

// A minimum that its own maximum would refuse lets no Java run.
void Loader::checkVersionBounds(const toml::table& root) {
    const auto minimum = root["minimumVersion"].value_exact<std::string>();
    const auto maximum = root["maximumVersion"].value_exact<std::string>();
    // Only two valid string bounds are compared. Other values are left to readNamed's own checks,
    // and integer versions are not compared here.
    if (!minimum || !maximum || !isVersionBound(minimum->c_str()) || !isVersionBound(maximum->c_str())) return;
    if (!versionInRange(minimum->c_str(), "", maximum->c_str()))
        error(root.get("minimumVersion"), "'minimumVersion' \"" + *minimum + "\" is above 'maximumVersion' \"" +
                                              *maximum + "\": no Java could run the application");
}

// The bounds of the maximum heap bound a percentage, and must leave room.
void Loader::checkHeapBounds(const toml::table& root) {
    // Non-integer bounds are skipped here, since readNamed reports them.
    const auto minimum = root["maxHeapMinimum"].value_exact<int64_t>();
    const auto maximum = root["maxHeapMaximum"].value_exact<int64_t>();
    // Either bound without maxHeapPercent is an error. When both are present, the error is placed
    // on maxHeapMinimum.
    if ((minimum || maximum) && !root.get("maxHeapPercent"))
        error(root.get(minimum ? "maxHeapMinimum" : "maxHeapMaximum"),
              "'" + std::string(minimum ? "maxHeapMinimum" : "maxHeapMaximum") +
                  "' bounds 'maxHeapPercent', which is not set");
    // For example, maxHeapMinimum 4096 with maxHeapMaximum 2048 is refused. Equal bounds are
    // accepted.
    if (minimum && maximum && *minimum > *maximum)
        error(root.get("maxHeapMinimum"), "'maxHeapMinimum' " + std::to_string(*minimum) +
                                              " is above 'maxHeapMaximum' " + std::to_string(*maximum));
}

// The first jar of the payload is the main jar, the one java -jar would
// start: its manifest names the main class when the configuration does
// not, and its launch attributes go into the block for the launcher.
void Loader::readMainJar() {
    // A main class counts as given when it comes from the named key or from a narrow raw entry
    // with the same id.
    const bool mainClassGiven =
        givenNarrow_.count(config::kMainClass) ||
        std::any_of(raw_.begin(), raw_.end(), [](const BlockEntry& e) { return !e.wide && e.id == config::kMainClass; });
    // Matches ".jar" in any case. A name must be longer than the suffix, so a file named only
    // ".jar" does not count.
    auto isJar = [](const PayloadFile& file) {
        std::string name = file.name;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".jar") == 0;
    };
    // Payload order decides which jar this is: the build tool's files come first, then the file's
    // own. The runtime archive put at the front by readRuntime is not a jar.
    const auto jar = std::find_if(plan_.payload.begin(), plan_.payload.end(), isJar);
    // Without a jar the build warns that nothing names the main class.
    if (jar == plan_.payload.end()) return;
    JarManifest manifest;
    // readJarManifest returns an empty reason when it has read the manifest.
    const std::string why = readJarManifest(jar->sourcePath, manifest);
    if (!why.empty()) {
        // A configured main class needs nothing of the jar.
        if (!mainClassGiven) error(nullptr, "no 'mainClass', and the main jar " + jar->name + " " + why);
        return;
    }
    if (!mainClassGiven) {
        const std::string* mainClass = manifest.find("Main-Class");
        if (!mainClass || mainClass->empty()) {
            error(nullptr, "no 'mainClass', and the manifest of the main jar " + jar->name +
                               " names no Main-Class (set 'mainClass', or build the jar with one)");
            return;
        }
        // The manifest's Main-Class becomes the entry a configured mainClass would have made.
        addText(nullptr, config::kMainClass, false, *mainClass, "Main-Class of " + jar->name, false);
        plan_.mainClassOrigin = "main class " + *mainClass + " from the manifest of " + jar->name;
    }
    const std::pair<const char*, int32_t> attributes[] = {
        {"Add-Opens", config::kManifestAddOpens},
        {"Add-Exports", config::kManifestAddExports},
        {"Enable-Native-Access", config::kManifestEnableNativeAccess},
        {"Launcher-Agent-Class", config::kManifestLauncherAgent},
    };
    bool any = false;
    for (const auto& [attribute, id] : attributes) {
        const std::string* value = manifest.find(attribute);
        if (!value || value->empty()) continue;
        std::string text = *value;
        // The value is split on single blanks, and empty items from doubled blanks are dropped. An
        // item is kept only if it has exactly one '/', not at either end, and no '=' or ','. For
        // example, "java.base/java.lang bad a/b/c" keeps "java.base/java.lang" and warns about the
        // other two.
        if (id == config::kManifestAddOpens || id == config::kManifestAddExports) {
            // java -jar passes over what is not module/package.
            std::string kept;
            for (size_t at = 0; at < text.size();) {
                // find returns npos after the last item, and min clamps it to the end. at = end +
                // 1 then steps past the blank, or past the end, which ends the loop.
                const size_t end = std::min(text.find(' ', at), text.size());
                const std::string item = text.substr(at, end - at);
                at = end + 1;
                if (item.empty()) continue;
                const size_t slash = item.find('/');
                if (slash == 0 || slash == std::string::npos || slash + 1 == item.size() ||
                    item.find_first_of("/=,", slash + 1) != std::string::npos || item.find_first_of("=,") < slash) {
                    plan_.warnings.push_back(jar->name + ": " + attribute + " item '" + item +
                                             "' is not module/package and is left out");
                    continue;
                }
                kept += (kept.empty() ? "" : " ") + item;
            }
            text = kept;
        }
        // Only the exact value ALL-UNNAMED is accepted; any other value gives a warning and no
        // entry.
        if (id == config::kManifestEnableNativeAccess && text != "ALL-UNNAMED") {
            plan_.warnings.push_back(jar->name + ": Enable-Native-Access '" + text +
                                     "' is left out: only ALL-UNNAMED is allowed");
            continue;
        }
        // An attribute whose items were all dropped adds no entry.
        if (text.empty()) continue;
        addText(nullptr, id, false, text, std::string(attribute) + " of " + jar->name, false);
        any = true;
    }
    // The jar's name is written only when at least one launch attribute was kept.
    if (any) addText(nullptr, config::kMainJar, false, jar->name, "the main jar's name", false);
}

// Accepts a name only if Windows can create it as a plain file in the payload directory. The
// reason for a refusal goes into `why`.
bool isPlainFileName(const std::string& name, std::string& why) {
    if (name.empty()) {
        why = "is empty";
        return false;
    }
    if (name == "." || name == "..") {
        why = "is not a file name";
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':') {
            why = "contains a path separator or drive colon";
            return false;
        }
        // Control characters below 0x20 are refused, along with the characters Windows forbids.
        // ';' is refused too, because the payload names are stored joined by ';'.
        if (static_cast<unsigned char>(c) < 0x20 || std::string("<>\"|?*;").find(c) != std::string::npos) {
            why = "contains a character not allowed in Windows file names or ';'";
            return false;
        }
    }
    // For example, "app.jar." would be stored as "app.jar", so it is refused.
    if (name.back() == '.' || name.back() == ' ') {
        why = "ends with a dot or a blank, which Windows drops";
        return false;
    }
    if (isWindowsDeviceName(name.data(), name.size())) {
        why = "names a Windows device, which no file can be called";
        return false;
    }
    return true;
}

// The name as Windows compares file names: every character upper-cased by
// the simple Unicode case mapping.
std::u32string caseFolded(const std::string& utf8) {
    // Decodes UTF-8 by its lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four. The mask 0x3F >> extra keeps the lead's payload bits. For example, "é" (C3
    // A9) gives 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9, before upper-casing. A
    // sequence cut short at the end simply stops the loop.
    std::u32string folded;
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int i = 1; i <= extra && at + i < utf8.size(); ++i)
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        at += extra + 1;
        folded += upperCase(c);
    }
    return folded;
}

// A string entry is stored under its path's file name. A {path, name} table can store it under
// another name. Each entry is checked on its own, so one bad entry does not hide the others.
void Loader::readPayload(const toml::node& node) {
    const toml::array* items = node.as_array();
    if (!items) {
        error(&node, "'payload' must be an array of file paths or {path, name} tables");
        return;
    }
    for (const toml::node& item : *items) {
        PayloadFile file;
        if (auto path = item.value_exact<std::string>()) {
            file.sourcePath = *path;
            file.name = textOf(pathOf(*path).filename());
        } else if (const toml::table* entry = item.as_table()) {
            for (const auto& [k, v] : *entry) {
                std::string key(k.str());
                // An unknown key is reported, but the entry is still read, so its other problems
                // show as well.
                if (key != "path" && key != "name") error(&v, "unknown key 'payload." + key + "'");
            }
            auto path = (*entry)["path"].value_exact<std::string>();
            if (!path) {
                error(&item, "a payload entry needs 'path' (a string)");
                continue;
            }
            file.sourcePath = *path;
            file.name = textOf(pathOf(*path).filename());
            if (const toml::node* name = entry->get("name")) {
                auto text = stringOf(*name, "payload.name");
                // A name that is not a string has been reported, and the entry is skipped.
                if (!text) continue;
                file.name = *text;
            }
        } else {
            error(&item, "a payload entry must be a path or a {path, name} table, not " +
                             typeName(item));
            continue;
        }
        // The result is not needed here, because any failure has already been recorded as an
        // error.
        addPayloadFile(&item, std::move(file));
    }
}

// Checks run in order: the name is a plain file name, it can be encoded in the code page (the
// payload list is written narrow), and it does not clash in case with an earlier name. Only then
// is the source resolved and checked to be a regular file. The name is recorded before the source
// is checked, so a missing file still takes its name.
bool Loader::addPayloadFile(const toml::node* at, PayloadFile file) {
    std::string why;
    if (!isPlainFileName(file.name, why)) {
        error(at, "payload name '" + file.name + "' " + why);
        return false;
    }
    std::string problem;
    auto narrowName = utf8ToCodePage(file.name, plan_.codePage, problem);
    if (!narrowName) {
        error(at, "payload name '" + file.name + "': " + problem);
        return false;
    }
    const std::u32string folded = caseFolded(file.name);
    // For example, "App.jar" after "app.JAR" clashes, and the message names the first spelling.
    if (auto it = payloadNames_.find(folded); it != payloadNames_.end()) {
        error(at, "payload name '" + file.name + "' clashes with '" + it->second +
                      "' (Windows file names ignore case)");
        return false;
    }
    payloadNames_.emplace(folded, file.name);
    // Build-tool paths and file paths both resolve against base_.
    file.sourcePath = resolve(file.sourcePath);
    std::error_code ec;
    if (!fs::is_regular_file(pathOf(file.sourcePath), ec)) {
        error(at, "payload file '" + file.sourcePath + "' does not exist or is not a file");
        return false;
    }
    plan_.payload.push_back(std::move(file));
    return true;
}

// The runtime archive: made from 'runtime', or shipped in the payload, or
// offered for download with its digest. Its digest keys the launcher's
// runtime store, which 'keepRuntime = false' leaves off.
void Loader::readRuntime(const toml::table& root) {
    // The runtime store key is kept unless keepRuntime is set to false.
    const bool keep = booleanKey(root, "keepRuntime").value_or(true);
    // Relies on the payload being read first. Any entry named jre.tar.gz, in any case, counts as a
    // shipped runtime.
    const auto shipped = std::find_if(plan_.payload.begin(), plan_.payload.end(), [](const PayloadFile& file) {
        return caseFolded(file.name) == caseFolded(kRuntimeArchiveName);
    });
    std::string digest;
    // With 'runtime', the archive is made from that source and put at the front of the payload. A
    // shipped archive of the same name would clash with it, so that is an error.
    if (const toml::node* node = root.get("runtime")) {
        auto source = stringOf(*node, "runtime");
        if (!source) return;
        if (shipped != plan_.payload.end()) {
            error(node, "'runtime' makes the payload's " + std::string(kRuntimeArchiveName) + ": take '" +
                            shipped->name + "' out of 'payload'");
            return;
        }
        // Without the key, the architecture is the stub's or the command
        // line's: writeLauncher compares it then.
        const std::string architecture = plan_.architecture;
        RuntimeArchive archive;
        // makeRuntimeArchive returns an empty reason when it succeeds.
        if (std::string why = makeRuntimeArchive(resolve(*source), architecture, archive); !why.empty()) {
            error(node, why);
            return;
        }
        PayloadFile file;
        file.sourcePath = archive.file->path();
        file.name = kRuntimeArchiveName;
        file.made = archive.file;
        plan_.payload.insert(plan_.payload.begin(), std::move(file));
        plan_.runtimeSource = *source;
        plan_.runtimeProcessor = archive.processor;
        // The archive's size is written only when no key has set it.
        if (!givenNarrow_.count(config::kJreArchiveSize))
            named_.push_back(BlockEntry{false, config::kJreArchiveSize, std::to_string(archive.tarSize)});
        digest = archive.sha256;
    } else if (shipped != plan_.payload.end()) {
        // Hashes the shipped archive in pieces of 1 MiB.
        std::ifstream in(pathOf(shipped->sourcePath), std::ios::binary);
        if (!in) {
            error(nullptr, "payload " + shipped->sourcePath + ": cannot open (" + std::strerror(errno) + ")");
            return;
        }
        Sha256 sha;
        std::string piece(1 << 20, '\0');
        // The final short read sets failbit but still has a gcount, so the tail is hashed. The
        // next pass reads zero bytes and ends the loop.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
            sha.add(std::string_view(piece.data(), static_cast<size_t>(in.gcount())));
        digest = sha.hex();
    } else if (root.get("jreDownloadUrl")) {
        // A download is kept only when its digest is checked.
        digest = root["jreArchiveSha256"].value_exact<std::string>().value_or("");
    }
    if (keep && !digest.empty()) named_.push_back(BlockEntry{false, config::kRuntimeStoreKey, digest});
}

// The console flavour, and single instance: one running copy per user
// session, named by the application (its name, main class, product and
// payload) unless the key names it.
void Loader::readFlavour(const toml::table& root) {
    // Stays empty when the key is absent or is not a boolean.
    plan_.console = booleanKey(root, "console");
    // The place is recorded only for a value read from the file, which has a real line. Values
    // merged from settings are left out.
    if (const toml::node* node = root.get("console"); node && node->source().begin.line > 0)
        plan_.consolePlace = path_ + ":" + std::to_string(node->source().begin.line) + ":" +
                             std::to_string(node->source().begin.column);
    const toml::node* node = root.get("singleInstance");
    if (!node) return;
    std::string id;
    // A generated id hashes applicationName and mainClass, then version.productName and
    // version.companyName, each followed by a newline, then every payload name followed by ';'.
    // The first 16 hex digits are kept. Because readRuntime ran first, a made runtime archive's
    // name is included. Renaming or reordering the payload changes the id.
    if (auto flag = node->value_exact<bool>()) {
        if (!*flag) return;
        std::string identity;
        for (const char* key : {"applicationName", "mainClass"})
            identity += root[key].value_exact<std::string>().value_or("") + "\n";
        for (const char* key : {"productName", "companyName"})
            identity += root["version"][key].value_exact<std::string>().value_or("") + "\n";
        for (const PayloadFile& file : plan_.payload) identity += file.name + ";";
        id = sha256Hex(identity).substr(0, 16);
    } else if (auto text = node->value_exact<std::string>()) {
        id = *text;
        // A given name must be 1 to 64 characters, each a letter, a digit, '.', '_' or '-'.
        if (id.empty() || id.size() > 64 ||
            id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
                std::string::npos) {
            error(node, "'singleInstance' must be true, false, or a name of 1 to 64 letters, digits, '.', '_' "
                        "and '-'");
            return;
        }
    } else {
        error(node, "'singleInstance' must be true, false or a name, not " + typeName(*node));
        return;
    }
    named_.push_back(BlockEntry{false, config::kSingleInstanceId, id});
}

// How the launcher splits its command line: as every Windows program does
// (the default), or by the launcher's own older rules ("launcher": blanks
// only, apostrophes quote too, no backslash escapes).
void Loader::readCommandLine(const toml::table& root) {
    // Only "windows", whether given or defaulted, writes an entry. With "launcher" no entry is
    // written, so the launcher keeps its own rules. An invalid value is reported and writes
    // nothing.
    const toml::node* node = root.get("commandLine");
    std::string rules = "windows";
    if (node) {
        auto text = node->value_exact<std::string>();
        if (!text || (*text != "windows" && *text != "launcher")) {
            error(node, "'commandLine' must be \"windows\" (split as every Windows program splits its arguments) "
                        "or \"launcher\" (the launcher's own older rules)");
            return;
        }
        rules = *text;
    }
    if (rules == "windows") named_.push_back(BlockEntry{false, config::kCommandLineRules, rules});
}

// loadIconFile fills plan_.resources.icon and returns an empty reason when it succeeds. The error
// names the resolved path.
void Loader::readIcon(const toml::node& node) {
    auto path = stringOf(node, "icon");
    if (!path) return;
    const std::string resolved = resolve(*path);
    if (std::string why = loadIconFile(resolved, plan_.resources.icon); !why.empty())
        error(&node, "icon '" + resolved + "': " + why);
}

// Maps each key of the 'version' table to its resource string through kVersionStrings. Every value
// must be encodable as UTF-16. fileVersion must also parse into 1 to 4 numbers. The product
// version's numbers come from its leading digits, or else from the file version.
void Loader::readVersion(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) {
        error(&node, "'version' must be a table");
        return;
    }
    VersionInfo info;
    bool fileVersionGiven = false, productVersionGiven = false;
    for (const auto& [k, v] : *table) {
        const std::string key(k.str());
        const auto* known = std::find_if(std::begin(kVersionStrings), std::end(kVersionStrings),
                                         [&](const auto& entry) { return key == entry.first; });
        if (known == std::end(kVersionStrings)) {
            std::vector<std::string> names;
            for (const auto& entry : kVersionStrings) names.push_back(entry.first);
            error(&v, "unknown key 'version." + key + "'" + suggestion(key, names, "version."));
            continue;
        }
        if (key == "fileVersion") fileVersionGiven = true;
        auto text = stringOf(v, "version." + key);
        if (!text) continue;
        std::string problem;
        if (!utf8ToUtf16le(*text, problem)) {
            error(&v, "'version." + key + "': " + problem);
            continue;
        }
        // Windows shows the product version as written; only the file
        // version must be numbers, since the file's properties sort by it.
        if (key == "fileVersion" && !parseVersionNumber(*text, info.fileVersion)) {
            error(&v, "'version.fileVersion' must be numbers such as \"1.2.3\" (1 to 4 numbers, each 0 to 65535), not \"" +
                          *text + "\"; a text such as 1.0.0-SNAPSHOT may go in 'productVersion'");
            continue;
        }
        if (key == "productVersion") productVersionGiven = true;
        info.strings[known->second] = *text;
    }
    if (!fileVersionGiven) {
        error(&node, "the version table needs 'fileVersion'");
        return;
    }
    // fileVersion was given but refused, and that error has already been reported.
    if (!info.strings.count("FileVersion")) return;  // reported above
    // The numbers of a free product version: its leading numbers, or else
    // the file version's.
    info.productVersion = info.fileVersion;
    // Takes the leading run of digits and dots and trims trailing dots. For example,
    // "2.1.0-SNAPSHOT" gives "2.1.0". If what remains does not parse, the file version's numbers
    // are kept.
    if (productVersionGiven) {
        const std::string& product = info.strings["ProductVersion"];
        const size_t numeric = product.find_first_not_of("0123456789.");
        std::string leading = product.substr(0, numeric);
        while (!leading.empty() && leading.back() == '.') leading.pop_back();
        std::array<uint16_t, 4> parsed{};
        if (parseVersionNumber(leading, parsed)) info.productVersion = parsed;
    } else {
        // With no productVersion, the product version string repeats the file version's.
        info.strings["ProductVersion"] = info.strings["FileVersion"];
    }
    plan_.resources.version = info;
}

// Only executionLevel, dpiAwareness and activeCodePage are read. Each must be a string with one of
// its allowed values. Other keys are reported with a suggestion. A table with no keys gives empty
// settings.
void Loader::readManifest(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) {
        error(&node, "'manifest' must be a table");
        return;
    }
    ManifestSettings settings;
    for (const auto& [k, v] : *table) {
        const std::string key(k.str());
        auto text = key == "executionLevel" || key == "dpiAwareness" || key == "activeCodePage"
                        ? stringOf(v, "manifest." + key)
                        : std::nullopt;
        if (key == "executionLevel") {
            if (text && !isExecutionLevel(*text))
                error(&v, "'manifest.executionLevel' must be asInvoker, highestAvailable or requireAdministrator");
            else if (text)
                settings.executionLevel = *text;
        } else if (key == "dpiAwareness") {
            if (text && !isDpiAwareness(*text))
                error(&v, "'manifest.dpiAwareness' must be unaware, system, perMonitor or perMonitorV2");
            else if (text)
                settings.dpiAwareness = *text;
        } else if (key == "activeCodePage") {
            if (text && *text != "UTF-8")
                error(&v, "'manifest.activeCodePage' can only be \"UTF-8\"");
            else if (text)
                settings.activeCodePage = *text;
        } else {
            error(&v, "unknown key 'manifest." + key + "'" +
                          suggestion(key, {"executionLevel", "dpiAwareness", "activeCodePage"}, "manifest."));
        }
    }
    plan_.resources.manifest = settings;
}

// Each raw.narrow or raw.wide key is a decimal id, and its value is a string or an integer.
// Integers are stored as decimal text. The text is encoded like named entries, but without
// line-break rewriting. The entries end up last in the block, so they override any id set earlier.
void Loader::readRaw(const toml::node& node) {
    const toml::table* raw = node.as_table();
    if (!raw) {
        error(&node, "'raw' must be a table with 'narrow' and 'wide' tables");
        return;
    }
    for (const auto& [mapName, mapNode] : *raw) {
        const std::string which(mapName.str());
        if (which != "narrow" && which != "wide") {
            error(&mapNode, "unknown key 'raw." + which + "' (use raw.narrow or raw.wide)");
            continue;
        }
        const toml::table* entries = mapNode.as_table();
        if (!entries) {
            error(&mapNode, "'raw." + which + "' must be a table of \"id\" = \"text\"");
            continue;
        }
        for (const auto& [idText, value] : *entries) {
            const std::string key = "raw." + which + "." + std::string(idText.str());
            char* end = nullptr;
            std::string digits(idText.str());
            // strtoll stops at the first character that is not a digit. A leftover character fails
            // the *end test, so "12a" is refused, while a sign such as "-5" is accepted.
            long long id = std::strtoll(digits.c_str(), &end, 10);
            if (digits.empty() || *end || id < INT32_MIN || id > INT32_MAX) {
                error(&value, "'" + key + "': the key must be a decimal 32-bit id");
                continue;
            }
            std::string text;
            if (auto s = value.value_exact<std::string>()) {
                text = *s;
            } else if (auto n = value.value_exact<int64_t>()) {
                text = std::to_string(*n);
            } else {
                error(&value, "'" + key + "' must be a string or an integer, not " + typeName(value));
                continue;
            }
            std::string problem;
            auto bytes = which == "wide" ? utf8ToUtf16le(text, problem)
                                         : utf8ToCodePage(text, plan_.codePage, problem);
            if (!bytes) {
                error(&value, "'" + key + "': " + problem);
                continue;
            }
            raw_.push_back(BlockEntry{which == "wide", static_cast<int32_t>(id), *bytes});
        }
    }
}

// A setting's tables are merged key by key; any other value replaces the
// file's, or with `replace` unset only fills a key the file lacks.
void mergeInto(toml::table& into, const toml::table& given, bool replace, std::vector<const toml::node*>& placed) {
    for (const auto& [key, value] : given) {
        toml::node* existing = into.get(key);
        if (existing && existing->is_table() && value.is_table()) {
            mergeInto(*existing->as_table(), *value.as_table(), replace, placed);
            continue;
        }
        if (replace || !existing) {
            // The pointer is taken from `into` after insertion, so it names the node that lives in
            // the file's table.
            into.insert_or_assign(key, value);
            placed.push_back(into.get(key));
        }
    }
}

// Stops early after a read, encoding, substitution, parse or settings failure. It stops again
// before opening the main jar, and after the main jar. Only then does it assemble the entries.
std::optional<LauncherPlan> Loader::load() {
    std::string readError;
    auto content = readWholeFile(path_, readError);
    if (!content) {
        errors_.push_back(readError);
        return std::nullopt;
    }
    // A byte-order mark of UTF-16, or the zero bytes of its ASCII letters.
    const std::string start = content->substr(0, 2);
    if (start == "\xFF\xFE" || start == "\xFE\xFF" || start.find('\0') != std::string::npos) {
        errors_.push_back(path_ + ": the file is UTF-16 text; save it as UTF-8");
        return std::nullopt;
    }
    toml::table root;
    try {
        std::string substitutionError;
        // Properties are substituted into the raw text before parsing. Parse positions therefore
        // refer to the substituted text.
        const std::string text = substituteProperties(*content, overrides_.properties, substitutionError);
        if (!substitutionError.empty()) {
            errors_.push_back(path_ + ": " + substitutionError);
            return std::nullopt;
        }
        root = toml::parse(text, path_);
    } catch (const toml::parse_error& failure) {
        const auto& begin = failure.source().begin;
        std::string description(failure.description());
        // The parser meets the line's end inside the string it reads.
        if (description.rfind("Error while parsing string", 0) == 0 &&
            description.find("control characters") != std::string::npos)
            description = "string not closed: a closing quote is missing before the end of the line";
        errors_.push_back(path_ + ":" + std::to_string(begin.line) + ":" +
                          std::to_string(begin.column) + ": " + description);
        return std::nullopt;
    }
    // Every --set runs first and replaces values. Every --default runs after and fills only keys
    // that are still missing. So a --default never overrides the file or a --set.
    for (const bool replace : {true, false}) {
        const char* option = replace ? "--set " : "--default ";
        const auto& settings = replace ? overrides_.settings : overrides_.defaults;
        for (size_t index = 0; index < settings.size(); ++index) {
            const std::string& setting = settings[index];
            const size_t equals = setting.find('=');
            try {
                if (equals == std::string::npos) throw std::invalid_argument("KEY=VALUE expected");
                // KEY=VALUE is parsed as a one-line TOML document. A dotted key builds nested
                // tables that merge key by key, and VALUE must be TOML syntax, so a bare word
                // fails to parse. The option text becomes the source name in parse errors.
                const toml::table given = toml::parse(setting.substr(0, equals) + " = " + setting.substr(equals + 1),
                                                      option + setting);
                std::vector<const toml::node*> placed;
                mergeInto(root, given, replace, placed);
                // A setting with a recorded origin is named by that origin plus its key in
                // parentheses. Otherwise it is named by the option and the setting as typed.
                const std::string origin = replace && index < overrides_.settingOrigins.size() &&
                                                   !overrides_.settingOrigins[index].empty()
                                               ? overrides_.settingOrigins[index] + " (" + setting.substr(0, equals) +
                                                     ")"
                                               : option + setting;
                for (const toml::node* node : placed) settingOrigins_[node] = origin;
            } catch (const toml::parse_error& failure) {
                errors_.push_back(option + setting + ": " + std::string(failure.description()));
            } catch (const std::invalid_argument& failure) {
                errors_.push_back(option + setting + ": " + failure.what());
            }
        }
    }
    // A broken file or setting stops here, before the section readers run.
    if (!errors_.empty()) return std::nullopt;

    // The code page is settled first, because every narrow text encoded later uses it.
    plan_.codePage = kDefaultCodePage;
    if (const toml::node* node = root.get("codePage")) {
        if (auto text = stringOf(*node, "codePage")) {
            if (isKnownCodePage(*text))
                plan_.codePage = *text;
            else
                error(node, "unknown code page '" + *text + "'");
        }
    }
    DefaultTextContext context;
    if (const toml::node* node = root.get("applicationName"))
        if (auto text = stringOf(*node, "applicationName")) context.applicationName = *text;
    // Takes the first character of productKind. An absent or empty value gives '\0', since [0] on
    // an empty std::string is the terminator.
    context.productKind = root["productKind"].value_exact<std::string>().value_or(std::string(1, '\0'))[0];
    context.installer = context.productKind == 'i';
    context.minimumVersion = root["minimumVersion"].value_exact<std::string>().value_or("");
    context.maximumVersion = root["maximumVersion"].value_exact<std::string>().value_or("");
    if (const toml::node* node = root.get("stub"))
        if (auto text = stringOf(*node, "stub")) plan_.stubPath = resolve(*text);
    if (const toml::node* node = root.get("architecture")) {
        if (auto text = stringOf(*node, "architecture")) {
            if (*text == "x86" || *text == "x64")
                plan_.architecture = *text;
            else
                error(node, "'architecture' must be \"x86\" (32-bit, the default) or \"x64\" (64-bit)");
        }
    }
    if (const toml::node* node = root.get("output"))
        if (auto text = stringOf(*node, "output")) plan_.outputPath = resolve(*text);

    // Top-level launch settings: everything that is not a file-level key.
    readNamed(root, std::begin(kLaunchKeys), std::end(kLaunchKeys), "", kFileKeys);
    checkVersionBounds(root);
    checkHeapBounds(root);

    if (const toml::node* node = root.get("texts")) {
        if (const toml::table* texts = node->as_table())
            readNamed(*texts, std::begin(kTextKeys), std::end(kTextKeys), "texts.");
        else
            error(node, "'texts' must be a table");
    }
    // The build tool's files come first, then the file's own.
    for (const std::string& path : overrides_.payload) {
        PayloadFile file;
        file.sourcePath = path;
        file.name = textOf(pathOf(path).filename());
        addPayloadFile(nullptr, std::move(file));
    }
    if (const toml::node* node = root.get("payload")) readPayload(*node);
    // Readers must keep this order. readRuntime needs the payload, readFlavour hashes the payload
    // that readRuntime may have extended, and readMainJar needs the raw entries.
    readRuntime(root);
    readFlavour(root);
    readCommandLine(root);
    if (const toml::node* node = root.get("raw")) readRaw(*node);
    if (const toml::node* node = root.get("icon")) readIcon(*node);
    if (const toml::node* node = root.get("version")) readVersion(*node);
    if (const toml::node* node = root.get("manifest")) readManifest(*node);
    // A configuration with errors stops here, so the main jar is never opened for it.
    if (!errors_.empty()) return std::nullopt;
    readMainJar();

    if (!errors_.empty()) return std::nullopt;

    // Block order: defaults, named keys, payload list, raw entries; the
    // launcher keeps the last value of an id, so each overrides the ones
    // before it.
    for (const DefaultText& text : defaultTexts(context)) {
        if ((text.wide ? givenWide_ : givenNarrow_).count(text.id)) continue;
        addText(nullptr, text.id, text.wide, text.text,
                "default text " + std::to_string(text.id), true);
    }
    // The default search list is skipped when a key or a narrow raw entry sets it.
    const bool searchListGiven =
        givenNarrow_.count(config::kSearchList) ||
        std::any_of(raw_.begin(), raw_.end(), [](const BlockEntry& e) { return !e.wide && e.id == config::kSearchList; });
    if (!searchListGiven) addText(nullptr, config::kSearchList, false, kDefaultSearchList, "searchList", false);
    // Narrow entries come before wide ones, each in ascending id order. stable_sort keeps the
    // insertion order of entries with the same id.
    std::stable_sort(named_.begin(), named_.end(), [](const BlockEntry& a, const BlockEntry& b) {
        return a.wide != b.wide ? !a.wide : a.id < b.id;
    });
    plan_.entries = std::move(named_);
    // Entry 2002 holds the payload count and entry 2003 the names, each followed by ';' in the
    // code page. For example, "a.jar" and "b.jar" give "2" and "a.jar;b.jar;". Nothing is written
    // for an empty payload.
    if (!plan_.payload.empty()) {
        std::string names;
        std::string ignored;
        for (const PayloadFile& file : plan_.payload)
            names += *utf8ToCodePage(file.name, plan_.codePage, ignored) + ";";
        plan_.entries.push_back(BlockEntry{false, 2002, std::to_string(plan_.payload.size())});
        plan_.entries.push_back(BlockEntry{false, 2003, names});
    }
    // Raw entries come last, so a raw id overrides any earlier entry, including 2002 and 2003.
    for (BlockEntry& entry : raw_) plan_.entries.push_back(std::move(entry));
    // Catches encoding errors from the default texts and the default search list.
    if (!errors_.empty()) return std::nullopt;
    return std::move(plan_);
}

}  // namespace

// Checks that the path is a regular file without throwing, then runs a fresh Loader. A missing
// file and every later problem are reported through `errors`.
std::optional<LauncherPlan> loadPackConfig(const std::string& path, std::vector<std::string>& errors,
                                           const ConfigOverrides& overrides) {
    std::error_code ec;
    if (!fs::is_regular_file(pathOf(path), ec)) {
        errors.push_back(path + ": configuration file not found");
        return std::nullopt;
    }
    return Loader(path, errors, overrides).load();
}
