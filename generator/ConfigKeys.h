// The keys of quarn.toml: which block entry each named key becomes and
// what kind of value it takes, the file-level keys, the forms of list
// items written as tables, and the suggestion for a mistyped name.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum class Kind {
    Text,       // a string
    TextList,   // a string, or an array of strings joined with ';'
    ClassPath,  // as TextList; items may also be tables ({ jar = ... })
    SearchList, // as TextList; items may also be tables ({ env = ... })
    Integer,    // an integer
    ByteCount,  // a size in bytes: a non-negative 64-bit integer
    Flag,       // a boolean or an integer
    Character,  // a string of exactly one character
    Sha256,     // 64 hexadecimal digits
    Version,    // a Java version bound such as "11" or "1.8.0_45"
    Percent,    // an integer from 1 to 100
    Megabytes,  // a size in MB: an integer from 1 to 2^31 - 1
};

struct KeyRule {
    const char* name;
    int32_t id;
    bool wide;
    Kind kind;
};

inline const KeyRule kLaunchKeys[] = {
    {"executableType", 107, false, Kind::Integer},
    {"classPath", 121, false, Kind::ClassPath},
    {"mainClass", 122, false, Kind::Text},
    {"vmParameters", 123, false, Kind::Text},
    {"mainArguments", 124, false, Kind::Text},
    {"passJOptions", 125, false, Kind::Flag},
    {"minimumVersion", 126, false, Kind::Version},
    {"maximumVersion", 127, false, Kind::Version},
    {"searchList", 128, false, Kind::SearchList},
    {"jreDownloadUrl", 150, false, Kind::Text},
    {"jreArchiveSize", 151, false, Kind::ByteCount},
    {"vmLibraryType", 152, false, Kind::Text},
    {"jreArchiveSha256", 153, false, Kind::Sha256},
    {"userOptionsOverride", 154, false, Kind::Flag},
    {"maxHeapPercent", 163, false, Kind::Percent},
    {"initialHeapPercent", 164, false, Kind::Percent},
    {"maxHeapMinimum", 165, false, Kind::Megabytes},
    {"maxHeapMaximum", 166, false, Kind::Megabytes},
    {"productKind", 2001, false, Kind::Character},
    {"installationDirectory", 10003, false, Kind::Text},
};

inline const KeyRule kTextKeys[] = {
    {"errorTitle", 1000, false, Kind::Text},
    {"noJvm", 1001, false, Kind::Text},
    {"pathJvmDamaged", 1002, false, Kind::Text},
    {"envJvmDamaged", 1003, false, Kind::Text},
    {"definedJvmDamaged", 1004, false, Kind::Text},
    {"jvmNotStarted", 1005, false, Kind::Text},
    {"fileNotFound", 1006, false, Kind::Text},
    {"wrongParameterUsage", 1007, false, Kind::Text},
    {"envVarUndefined", 1008, false, Kind::Text},
    {"internalError", 1009, false, Kind::Text},
    {"mainClassNotFound", 1010, false, Kind::Text},
    {"mainMethodNotFound", 1011, false, Kind::Text},
    {"downloadText", 20001, true, Kind::Text},
    {"wininetMissing", 20002, true, Kind::Text},
    {"downloadFailed", 20003, true, Kind::Text},
    {"locateTitle", 20004, true, Kind::Text},
    {"choiceDownload", 20005, true, Kind::Text},
    {"choiceLocate", 20006, true, Kind::Text},
    {"progressText", 20007, true, Kind::Text},
    {"downloadProgress", 20008, true, Kind::Text},
    {"connecting", 20009, true, Kind::Text},
    {"downloadButton", 20010, true, Kind::Text},
    {"locateButton", 20011, true, Kind::Text},
    {"cancelButton", 20012, true, Kind::Text},
    {"title", 20013, true, Kind::Text},
    {"noApplicationWindow", 20014, true, Kind::Text},
    {"javaRefused", 20015, true, Kind::Text},
    {"refusedOtherProcessor", 20016, true, Kind::Text},
    {"refusedVersion", 20017, true, Kind::Text},
    {"refusedNoJavaw", 20018, true, Kind::Text},
    {"refusedNotAProgram", 20019, true, Kind::Text},
    {"tempFolderUnusable", 20020, true, Kind::Text},
    {"launcherFolderUnusable", 20021, true, Kind::Text},
    {"mainException", 20022, true, Kind::Text},
    {"vmCrashed", 20023, true, Kind::Text},
};

inline const std::set<std::string> kFileKeys = {"stub",    "output",       "codePage", "applicationName",
                                         "payload", "texts",        "raw",      "icon",
                                         "version", "manifest",     "architecture", "runtime",
                                         "keepRuntime", "console",    "singleInstance", "commandLine"};

// An item of a list key written as a table: which key names the kind, the
// letter it stands for, and whether its value is text (else `true`).
struct ItemForm {
    const char* key;
    char letter;
    bool hasText;
};
inline const ItemForm kClassPathForms[] = {
    {"jar", 'A', true}, {"path", 'A', true}, {"directory", 'S', true}, {"env", 'E', true}};
inline const ItemForm kSearchForms[] = {
    {"registry", 'Y', false}, {"home", 'A', true}, {"env", 'E', true}, {"systemPath", 'S', false}};

// The version table's keys and the names of the strings they become.
inline const std::pair<const char*, const char*> kVersionStrings[] = {
    {"fileVersion", "FileVersion"},         {"productVersion", "ProductVersion"},
    {"productName", "ProductName"},         {"companyName", "CompanyName"},
    {"fileDescription", "FileDescription"}, {"copyright", "LegalCopyright"},
    {"originalFilename", "OriginalFilename"}, {"internalName", "InternalName"}};

// "; did you mean 'mainClass'?" for the nearest of `known` (each written
// with `prefix`), when one is near enough to be a slip of the keyboard;
// else "".
std::string suggestion(const std::string& key, const std::vector<std::string>& known, const std::string& prefix);
