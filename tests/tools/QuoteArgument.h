// Quotes one argument of a Windows command line by the rules that
// CommandLineToArgvW (and Wine, for host programs) undo.
#pragma once

#include <string>

inline std::string quoteArgument(const std::string& arg, bool always = false) {
    if (!always && !arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}
