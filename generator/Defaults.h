// The texts and settings every launcher carries unless its configuration
// says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DefaultText {
    int32_t id;
    bool wide;
    std::string text;  // UTF-8; "\n" is a line break
};

// What the default texts speak of.
struct DefaultTextContext {
    std::string applicationName;  // empty: none was configured
    bool installer = false;       // productKind "i": texts of a setup wizard
    char productKind = 0;         // decides which variable the texts name
    std::string minimumVersion;   // the configured bounds, for "needs Java 11 or newer"
    std::string maximumVersion;
};

std::vector<DefaultText> defaultTexts(const DefaultTextContext& context);

// The name texts use when the configuration gives none.
constexpr const char* kDefaultApplicationName = "ostraline";
constexpr const char* kDefaultCodePage = "windows-1252";

// Where a launcher looks for Java when the configuration gives no search
// list: a runtime shipped beside it, the runtimes installed on the system,
// JAVA_HOME, and the directories of PATH.
constexpr const char* kDefaultSearchList = "Ajre;Y;EJAVA_HOME;S";
