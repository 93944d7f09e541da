/*
 * Appends to texts, splits an argument text into a TextList, and substitutes launcher variables,
 * with no system call. splitArguments moves one cursor through the text. At each stop it finds the
 * next blank and the nearest quote and acts on whichever comes first, using appendTo to join the
 * text before a quote with the quoted text. replaceAll builds a new text for each match and swaps
 * it in. substituteVariables only calls it once per variable spelling.
 */
#include "ArgumentText.h"

#include <cstring>

// Resizes first, then copies into the new tail, so on a failed resize nothing is copied.
bool appendTo(NarrowText& text, const char* more, size_t length) {
    const size_t kept = text.size();
    if (!text.resize(kept + length)) return false;
    std::memcpy(text.data() + kept, more, length);
    return true;
}

bool appendTo(NarrowText& text, const char* more) { return appendTo(text, more, std::strlen(more)); }

// The length is counted in char16_t units and copied as twice as many bytes.
bool appendTo(WideText& text, const char16_t* more) {
    const size_t kept = text.size();
    const size_t length = WideText::lengthOf(more);
    if (!text.resize(kept + length)) return false;
    std::memcpy(text.data() + kept, more, length * sizeof(char16_t));
    return true;
}

SplitResult splitArguments(const char* text, const char* prefix, TextList& list) {
    const char* at = text;
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    for (;;) {
        if (prefix) {
            // With a prefix the loop ends at the first position that lacks it: "-Jx -Jy z" appends
            // x and y and returns rest at "z".
            if (std::strncmp(at, prefix, prefixLength) != 0) break;
            at += prefixLength;
        } else if (!*at) {
            break;
        }
        const char* blank = std::strchr(at, ' ');
        const char* doubleQuote = std::strchr(at, '"');
        const char* apostrophe = std::strchr(at, '\'');
        // Extra blanks are skipped one at a time; with a prefix the next pass tests it again, so a
        // blank right after the prefix ends the split.
        if (*at == ' ') {
            ++at;
            continue;
        }
        // Takes the earlier of the two quote kinds; the closing quote must be the same character.
        const char* quote = doubleQuote && (!apostrophe || doubleQuote < apostrophe) ? doubleQuote : apostrophe;
        if (blank && (!quote || blank < quote)) {
            list.emplace_back(at, static_cast<size_t>(blank - at));
            at = blank + 1;
            continue;
        }
        if (!quote) {
            list.emplace_back(at);
            at += std::strlen(at);
            continue;
        }
        const char* close = std::strchr(quote + 1, *quote);
        // Stops with rest at the start of the unfinished argument; arguments appended before it
        // stay in the list.
        if (!close) return {at, true};
        // An argument that begins with its quote is the quoted text; one
        // with a quote inside keeps the text before the quote and the
        // quoted text, without the two quote characters.
        NarrowText argument(at, static_cast<size_t>(quote - at));
        appendTo(argument, quote + 1, static_cast<size_t>(close - quote - 1));
        list.push_back(std::move(argument));
        at = close + 1;
        // Only one blank after the closing quote is eaten: '"a"b c' gives "a", then "b", then "c".
        if (*at == ' ') ++at;
    }
    return {at, false};
}

void replaceAll(NarrowText& text, const char* pattern, const char* value) {
    const size_t patternLength = std::strlen(pattern);
    const size_t valueLength = std::strlen(value);
    // Needed because strstr finds an empty pattern everywhere, so the loop would never end.
    if (!patternLength) return;
    size_t from = 0;
    for (;;) {
        const char* found = std::strstr(text.c_str() + from, pattern);
        if (!found) return;
        const size_t at = static_cast<size_t>(found - text.c_str());
        NarrowText rebuilt(text.c_str(), at);
        appendTo(rebuilt, value, valueLength);
        appendTo(rebuilt, text.c_str() + at + patternLength);
        text = std::move(rebuilt);
        // Scanning resumes behind the inserted value: replacing "%A%" by "x%A%" in "%A%%A%" gives
        // "x%A%x%A%", not endless growth.
        from = at + valueLength;
    }
}

// Each value has two spellings and both are replaced; a directory that itself contains a later
// variable would have that variable replaced too.
void substituteVariables(NarrowText& text, const char* launcherDirectory, const char* payloadDirectory) {
    replaceAll(text, "%QUARN_EXEDIR%", launcherDirectory);
    replaceAll(text, "%OSTRALINE_EXEDIR%", launcherDirectory);
    replaceAll(text, "%QUARN_TEMPDIR%", payloadDirectory);
    replaceAll(text, "%OSTRALINE_TEMPDIR%", payloadDirectory);
    replaceAll(text, "%QUARN_PATHLIST_SEPARATOR%", ";");
    replaceAll(text, "%OSTRALINE_PATHLIST_SEPARATOR%", ";");
}
