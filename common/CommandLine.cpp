#include "CommandLine.h"

#include <cstring>

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

const char* argumentTail(const char* commandLine) {
    const char* at = commandLine ? commandLine : "";
    while (isBlank(*at)) ++at;
    if (*at == '"') {
        ++at;
        while (*at && *at != '"') ++at;
        if (*at == '"') ++at;
    } else {
        while (*at && !isBlank(*at)) ++at;
    }
    while (isBlank(*at)) ++at;
    return at;
}

bool isManualSwitch(const char* tail) {
    if (!tail || !*tail) return false;
    // "/manual" and its terminator are 8 bytes; strcmp stops at the first
    // difference, so it never reads past a shorter tail.
    return std::strcmp(tail, "/manual") == 0 || std::strcmp(tail, "-manual") == 0;
}
