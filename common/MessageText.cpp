#include "MessageText.h"

#include <cstring>

bool copyText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return false;
    out[0] = '\0';
    return appendText(out, capacity, text);
}

bool appendText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return false;
    size_t used = std::strlen(out);
    size_t length = text ? std::strlen(text) : 0;
    bool fits = used + length < capacity;
    if (!fits) length = capacity - 1 - used;
    std::memcpy(out + used, text, length);
    out[used + length] = '\0';
    return fits;
}

bool appendDecimal(char* out, size_t capacity, long value) {
    char digits[24];
    char* at = digits + sizeof digits;
    *--at = '\0';
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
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
    const char* found = (placeholder && *placeholder) ? std::strstr(text, placeholder) : nullptr;
    if (!found) {
        copyText(out, capacity, text);
        return;
    }
    size_t before = static_cast<size_t>(found - text);
    if (before >= capacity) before = capacity - 1;
    std::memcpy(out, text, before);
    out[before] = '\0';
    appendText(out, capacity, value ? value : "");
    appendText(out, capacity, found + std::strlen(placeholder));
}
