// The resources of a Windows program as a tree (type, name, language) and
// its encoding as a resource section: read from the stub, changed, and
// written back for the same section address.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace rsrc {

// A type or a name: a number or a text (stored upper-case, as the resource
// compiler and the loader's look-up both expect).
struct Key {
    bool named = false;
    uint16_t id = 0;
    std::u16string name;

    static Key number(uint16_t id) { return Key{false, id, {}}; }
    static Key text(const std::string& ascii);
    // Named entries come first, in code-unit order; numbers after, rising:
    // the loader looks them up by binary search in this order.
    bool operator<(const Key& other) const;
};

struct Data {
    std::string bytes;
    uint32_t codePage = 0;
};

using Languages = std::map<uint16_t, Data>;
using Names = std::map<Key, Languages>;
using Tree = std::map<Key, Names>;

// Standard types.
constexpr uint16_t kIcon = 3;
constexpr uint16_t kGroupIcon = 14;
constexpr uint16_t kVersion = 16;
constexpr uint16_t kManifest = 24;

// Reads a section's bytes laid out at `sectionRva`; returns an empty text
// or why it cannot be read.
std::string parse(const std::string& section, uint32_t sectionRva, Tree& tree);

// Encodes the tree for a section at `sectionRva`.
std::string encode(const Tree& tree, uint32_t sectionRva);

}  // namespace rsrc
