// The launcher's configuration: two independent ordered maps from message id
// to a narrow (ANSI code page) text and to a wide (UTF-16) text. Filled once
// at start-up; lookups never insert, so any number of threads may read it.
#pragma once

#include <cstdint>
#include <map>

#include "Text.h"

using MessageId = int32_t;

class ConfigStore {
public:
    // The last value stored under an id wins.
    void setNarrow(MessageId id, NarrowText&& text) { narrow_[id] = std::move(text); }
    void setWide(MessageId id, WideText&& text) { wide_[id] = std::move(text); }

    // The empty text when the id is absent from that map.
    const char* narrow(MessageId id) const;
    const char16_t* wide(MessageId id) const;

    bool hasNarrow(MessageId id) const { return narrow_.find(id) != narrow_.end(); }
    bool hasWide(MessageId id) const { return wide_.find(id) != wide_.end(); }

    const std::map<MessageId, NarrowText>& narrowEntries() const { return narrow_; }
    const std::map<MessageId, WideText>& wideEntries() const { return wide_; }

private:
    std::map<MessageId, NarrowText> narrow_;
    std::map<MessageId, WideText> wide_;
};

// `atoi` rules: leading white space, an optional sign, then digits up to the
// first other character; anything else gives 0. Values beyond the int32
// range saturate instead of overflowing.
int32_t parseDecimalInt(const char* text);
// A byte count: leading blanks, then decimal digits; 0 for anything else,
// and the largest 64-bit value for more digits than it holds.
uint64_t parseByteCount(const char* text);

// "r,g,b" as a COLORREF: red in bits 0-7, green 8-15, blue 16-23. Missing
// components count as 0; each component is clamped to 0..255.
uint32_t parseColor(const char* text);
