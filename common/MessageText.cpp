/*
 * Bounded builders of text for messages. copyText and appendDecimal both end in appendText, which
 * writes into a fixed, terminated buffer. fillPlaceholder replaces the first occurrence of a
 * narrow placeholder. fillWidePlaceholders builds a growing WideText in one pass over the
 * configured text. searchSummary renders a ';'-separated search list as readable words.
 */
#include "MessageText.h"

#include <cstring>

bool copyText(char* out, size_t capacity, const char* text) {
    // With no room at all, nothing is written, not even the terminator.
    if (capacity == 0) return false;
    out[0] = '\0';
    return appendText(out, capacity, text);
}

bool appendText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return false;
    // The existing content of `out` must already be terminated within the buffer.
    size_t used = std::strlen(out);
    size_t length = text ? std::strlen(text) : 0;
    bool fits = used + length < capacity;
    // For example, capacity 8, "abc" and then "defgh": 3 + 5 is not under 8, so 4 bytes are
    // copied, giving "abcdefg" and false.
    if (!fits) length = capacity - 1 - used;
    std::memcpy(out + used, text, length);
    out[used + length] = '\0';
    return fits;
}

bool appendDecimal(char* out, size_t capacity, long long value) {
    // 20 digits of the largest magnitude, a sign and the terminator fit.
    char digits[24];
    char* at = digits + sizeof digits;
    *--at = '\0';
    // The negation is done unsigned, so the smallest long long, whose positive value does not fit,
    // still gets its magnitude.
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Do-while, so zero still yields "0".
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--at = '-';
    return appendText(out, capacity, at);
}

void fillPlaceholder(char* out, size_t capacity, const char* text, const char* placeholder,
                     const char* value) {
    if (capacity == 0) return;
    // An empty placeholder is treated as missing; strstr would otherwise match it at the start.
    const char* found = (placeholder && *placeholder) ? std::strstr(text, placeholder) : nullptr;
    if (!found) {
        copyText(out, capacity, text);
        return;
    }
    size_t before = static_cast<size_t>(found - text);
    // If the prefix alone fills the buffer, it is cut, and the two appends then find no room.
    if (before >= capacity) before = capacity - 1;
    std::memcpy(out, text, before);
    out[before] = '\0';
    appendText(out, capacity, value ? value : "");
    // The remainder is copied without searching, so a second occurrence and the inserted value
    // stay as they are.
    appendText(out, capacity, found + std::strlen(placeholder));
}

namespace {

bool startsWith(const char16_t* text, const char16_t* prefix) {
    while (*prefix)
        if (*text++ != *prefix++) return false;
    return true;
}

bool appendWide(WideText& out, const char16_t* more, size_t length) {
    const size_t used = out.size();
    if (!out.resize(used + length)) return false;
    if (length) std::memcpy(out.data() + used, more, length * sizeof(char16_t));
    return true;
}

}  // namespace

bool fillWidePlaceholders(WideText& out, const char16_t* text, const WidePlaceholder* placeholders, size_t count) {
    out.clear();
    if (!out.resize(0)) return false;
    for (const char16_t* at = text; at && *at;) {
        const WidePlaceholder* match = nullptr;
        // Array order decides, so a name that begins with an earlier name is hidden by it. Empty
        // names are skipped, since they would match everywhere.
        for (size_t i = 0; i < count && !match; ++i)
            if (placeholders[i].name[0] && startsWith(at, placeholders[i].name)) match = &placeholders[i];
        if (match) {
            const char16_t* value = match->value ? match->value : u"";
            if (!appendWide(out, value, WideText::lengthOf(value))) return false;
            at += WideText::lengthOf(match->name);
        } else {
            if (!appendWide(out, at, 1)) return false;
            ++at;
        }
    }
    return true;
}

// Each item's first letter selects its kind and the rest is its argument, e.g. "EJAVA_HOME" gives
// "%JAVA_HOME%". Unknown letters are dropped, and so are 'A' or 'R' items with no argument,
// because their part stays empty.
NarrowText searchSummary(const char* searchList) {
    NarrowText summary;
    const char* item = searchList ? searchList : "";
    while (*item) {
        const char* end = item;
        while (*end && *end != ';') ++end;
        if (end > item) {
            const char* argument = item + 1;
            const size_t length = static_cast<size_t>(end - argument);
            NarrowText part;
            switch (item[0]) {
            case 'A':
            case 'R': part.assign(argument, length); break;
            case 'E':
                part.resize(length + 2);
                part.data()[0] = '%';
                for (size_t i = 0; i < length; ++i) part.data()[i + 1] = argument[i];
                part.data()[length + 1] = '%';
                break;
            case 'S': part.assign("PATH", 4); break;
            case 'Y': part.assign("the registry", 12); break;
            default: break;
            }
            if (!part.empty()) {
                const size_t kept = summary.size();
                const size_t separator = kept ? 2 : 0;
                // If growing fails, this part is left out and the summary so far is kept.
                if (summary.resize(kept + separator + part.size())) {
                    if (separator) summary.data()[kept] = ',', summary.data()[kept + 1] = ' ';
                    for (size_t i = 0; i < part.size(); ++i) summary.data()[kept + separator + i] = part.c_str()[i];
                }
            }
        }
        // Steps over the ';' but never past the terminator.
        item = *end ? end + 1 : end;
    }
    return summary;
}
