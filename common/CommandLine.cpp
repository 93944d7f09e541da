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

namespace {

// A run of double quotes from `at` on, after the one just taken: every
// third quote of the run is a literal one; a quoted part that the run
// would leave half-closed is closed.
const char* takeQuoteRun(const char* at, int& quotes, NarrowText& argument) {
    while (*at == '"') {
        ++at;
        if (++quotes == 3) {
            appendTo(argument, "\"", 1);
            quotes = 0;
        }
    }
    if (quotes == 2) quotes = 0;
    return at;
}

}  // namespace

void splitWindowsArguments(const char* tail, TextList& list) {
    const char* at = tail ? tail : "";
    while (isBlank(*at)) ++at;
    while (*at) {
        NarrowText argument;  // two quotes alone give an empty argument
        int quotes = 0;      // 1 inside a quoted part
        while (*at && (quotes == 1 || !isBlank(*at))) {
            if (*at == '\\') {
                size_t count = 0;
                while (at[count] == '\\') ++count;
                const bool beforeQuote = at[count] == '"';
                for (size_t i = 0; i < (beforeQuote ? count / 2 : count); ++i) appendTo(argument, "\\", 1);
                at += count;
                if (beforeQuote && count % 2 == 1) {
                    appendTo(argument, "\"", 1);
                    at = takeQuoteRun(at + 1, quotes, argument);
                }
            } else if (*at == '"') {
                ++quotes;
                at = takeQuoteRun(at + 1, quotes, argument);
            } else {
                appendTo(argument, at, 1);
                ++at;
            }
        }
        list.push_back(std::move(argument));
        while (isBlank(*at)) ++at;
    }
}

LaunchArguments splitLaunchArguments(const char* tail, bool windowsRules, bool takeJavaOptions) {
    LaunchArguments out;
    if (!windowsRules) {
        const char* rest = tail;
        if (takeJavaOptions) {
            const SplitResult options = splitArguments(tail, "-J", out.javaOptions);
            rest = options.rest;
            out.unclosedQuote = options.unclosedQuote;
        }
        if (!out.unclosedQuote) out.unclosedQuote = splitArguments(rest, nullptr, out.program).unclosedQuote;
        return out;
    }
    TextList all;
    splitWindowsArguments(tail, all);
    size_t first = 0;
    if (takeJavaOptions)
        for (; first < all.size() && std::strncmp(all[first].c_str(), "-J", 2) == 0; ++first)
            out.javaOptions.emplace_back(all[first].c_str() + 2);
    for (size_t i = first; i < all.size(); ++i) out.program.push_back(std::move(all[i]));
    return out;
}
