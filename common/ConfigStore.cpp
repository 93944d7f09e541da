/*
 * Reads texts from the two id tables, giving the empty string for an absent id so callers never
 * get null, and parses decimal integers, byte counts and r,g,b colours from narrow text.
 */
#include "ConfigStore.h"

const char* ConfigStore::narrow(MessageId id) const {
    const NarrowText* found = narrow_.find(id);
    return found ? found->c_str() : "";
}

const char16_t* ConfigStore::wide(MessageId id) const {
    const WideText* found = wide_.find(id);
    return found ? found->c_str() : u"";
}

int32_t parseDecimalInt(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capping at 2^31 keeps long digit runs from overflowing and still lets "-2147483648" come
        // out exact; a positive 2^31 is cut to INT32_MAX below.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

uint64_t parseByteCount(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Saturates as soon as one more digit would pass UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

uint32_t parseColor(const char* text) {
    uint32_t color = 0;
    for (int shift = 0; shift <= 16 && text; shift += 8) {
        int32_t component = parseDecimalInt(text);
        if (component < 0) component = 0;
        if (component > 255) component = 255;
        color |= static_cast<uint32_t>(component) << shift;
        while (*text && *text != ',') ++text;
        // Steps past the comma to the next component; with no comma left the loop ends, so "10,20"
        // leaves blue 0, and "10,20,30" gives 0x1E140A.
        text = *text == ',' ? text + 1 : nullptr;
    }
    return color;
}
