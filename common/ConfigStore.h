// The launcher's configuration: two independent tables from message id to
// a narrow (ANSI code page) text and to a wide (UTF-16) text. Filled once
// at start-up; lookups never insert, so any number of threads may read it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Text.h"

using MessageId = int32_t;

// Texts kept sorted by id: a lookup is a binary search over a few dozen
// entries, and the stub carries none of the balanced-tree code a map
// would bring.
template <typename TextType>
class IdTable {
public:
    void set(MessageId id, TextType&& text) {
        auto at = lowerBound(id);
        if (at != entries_.end() && at->id == id)
            at->text = std::move(text);
        else
            entries_.insert(at, Entry{id, std::move(text)});
    }
    const TextType* find(MessageId id) const {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const Entry& entry, MessageId wanted) { return entry.id < wanted; });
        return at != entries_.end() && at->id == id ? &at->text : nullptr;
    }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        MessageId id;
        TextType text;
    };
    typename std::vector<Entry>::iterator lowerBound(MessageId id) {
        return std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const Entry& entry, MessageId wanted) { return entry.id < wanted; });
    }
    std::vector<Entry> entries_;
};

class ConfigStore {
public:
    // The last value stored under an id wins.
    void setNarrow(MessageId id, NarrowText&& text) { narrow_.set(id, std::move(text)); }
    void setWide(MessageId id, WideText&& text) { wide_.set(id, std::move(text)); }

    // The empty text when the id is absent from that map.
    const char* narrow(MessageId id) const;
    const char16_t* wide(MessageId id) const;

    bool hasNarrow(MessageId id) const { return narrow_.find(id) != nullptr; }
    bool hasWide(MessageId id) const { return wide_.find(id) != nullptr; }

    const IdTable<NarrowText>& narrowEntries() const { return narrow_; }
    const IdTable<WideText>& wideEntries() const { return wide_; }

private:
    IdTable<NarrowText> narrow_;
    IdTable<WideText> wide_;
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
