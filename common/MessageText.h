// Filling the placeholder of a configured message.
#pragma once

#include <cstddef>

// Writes `text` to `out` (capacity `capacity` bytes, always terminated) with
// the first occurrence of `placeholder` replaced by `value`. The inserted
// value is not searched again. A missing placeholder leaves the text
// unchanged; a missing value inserts nothing. Output that would not fit is
// cut at capacity - 1 bytes.
void fillPlaceholder(char* out, size_t capacity, const char* text, const char* placeholder,
                     const char* value);

// Bounded copy and append: always terminate, cut what does not fit. They
// return false when something was cut.
bool copyText(char* out, size_t capacity, const char* text);
bool appendText(char* out, size_t capacity, const char* text);

// Appends the decimal text of `value`; the same rules as appendText.
bool appendDecimal(char* out, size_t capacity, long long value);

#include "Text.h"

// A placeholder of a wide message and the text that replaces it.
struct WidePlaceholder {
    const char16_t* name;
    const char16_t* value;
};

// `text` with every occurrence of each placeholder replaced by its value.
// Only the configured text is searched, never an inserted value, so a path
// that happens to contain a placeholder's name stays as it is. False when
// memory runs out.
bool fillWidePlaceholders(WideText& out, const char16_t* text, const WidePlaceholder* placeholders, size_t count);

// Where a search list looks, for a message: "jre, the registry,
// %JAVA_HOME%, PATH" for "Ajre;Y;EJAVA_HOME;S" (a folder as written, a
// variable between percent signs, PATH, the registry).
NarrowText searchSummary(const char* searchList);
