/*
 * Replaces `${NAME}` references in TOML text in a single pass. A small state machine tracks
 * whether the current position is bare text, a basic or literal string (single- or triple-quoted),
 * or a comment. placedValue escapes each value for that context before it is appended. The value
 * itself is not scanned, so quotes, `#` or `${...}` in it neither move the context nor get
 * expanded.
 */
#include "PropertyText.h"

#include <algorithm>
#include <cstdio>

namespace {

// Where a position of a TOML text lies, for what a property's value must
// become there.
enum class TomlContext { Bare, BasicString, LiteralString, Comment };

// A property's value as the text it was, in the string it lands in: a
// basic string gets its quotes, backslashes and control characters
// escaped (a Windows path keeps its backslashes). A literal string cannot
// hold a quote of its own kind or a line break.
bool placedValue(const std::string& value, TomlContext context, bool multiLine, std::string& out) {
    if (context == TomlContext::BasicString) {
        for (unsigned char c : value) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        return true;
    }
    // Tab is always allowed in a literal string and a line break only in a multi-line one. Bare
    // text takes the value unchanged.
    if (context == TomlContext::LiteralString) {
        for (unsigned char c : value)
            if (c == '\'' || ((c < 0x20 && c != '\t' && !(multiLine && c == '\n')) || c == 0x7F)) return false;
    }
    out += value;
    return true;
}

}  // namespace

std::string substituteProperties(const std::string& text,
                                 const std::vector<std::pair<std::string, std::string>>& properties,
                                 std::string& error) {
    if (properties.empty()) return text;
    std::string out;
    TomlContext context = TomlContext::Bare;
    bool multiLine = false;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        // A `${` with no closing brace, or whose name is not a property, is copied one character
        // at a time like any other text.
        if (context != TomlContext::Comment && text.compare(at, 2, "${") == 0) {
            const size_t end = text.find('}', at + 2);
            const std::string name = end == std::string::npos ? "" : text.substr(at + 2, end - at - 2);
            const auto found = std::find_if(properties.begin(), properties.end(),
                                            [&](const auto& property) { return property.first == name; });
            if (end != std::string::npos && found != properties.end()) {
                if (!placedValue(found->second, context, multiLine, out)) {
                    error = "the property " + name + " holds a quote or a line break, which the literal string "
                            "('...') it stands in cannot hold: write that string in double quotes";
                    return text;
                }
                at = end + 1;
                continue;
            }
        }
        out += c;
        ++at;
        switch (context) {
        case TomlContext::Bare:
            if (c == '#') {
                context = TomlContext::Comment;
            } else if (c == '"' || c == '\'') {
                context = c == '"' ? TomlContext::BasicString : TomlContext::LiteralString;
                // The next two characters decide between a one-line and a triple-quoted string,
                // and they are copied at once so they are not read as a close. In a = ""\n the
                // pair is "\n, so the empty string stays one-line and its second quote closes it.
                multiLine = text.compare(at, 2, std::string(2, c)) == 0;
                if (multiLine) {
                    out += text.substr(at, 2);
                    at += 2;
                }
            }
            break;
        case TomlContext::Comment:
            if (c == '\n') context = TomlContext::Bare;
            break;
        case TomlContext::BasicString:
        case TomlContext::LiteralString: {
            const char quote = context == TomlContext::BasicString ? '"' : '\'';
            // The escaped character is copied with its backslash, so \" does not close the string,
            // and a `${` right after a backslash is kept because its `$` is consumed here.
            if (context == TomlContext::BasicString && c == '\\' && at < text.size()) {
                out += text[at++];
            } else if (c == quote && (!multiLine || text.compare(at, 2, std::string(2, quote)) == 0)) {
                if (multiLine) {
                    out += text.substr(at, 2);
                    at += 2;
                }
                context = TomlContext::Bare;
            } else if (c == '\n' && !multiLine) {
                context = TomlContext::Bare;  // an unclosed string: the parser says so
            }
            break;
        }
        }
    }
    return out;
}
