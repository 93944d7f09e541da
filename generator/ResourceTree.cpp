/*
 * Converts between the bytes of a resource section and a Tree with type, name and language levels.
 * Reader walks one directory level, with offsets counted from the section's start; parse nests
 * three such walks. encode first numbers every directory and data entry to fix their offsets, then
 * writes entries, name strings and data after them. Its data entries hold RVAs, so the output is
 * only valid at the `sectionRva` it was given.
 */
#include "ResourceTree.h"

#include <vector>

#include "LittleEndian.h"

namespace rsrc {

namespace {

constexpr uint32_t kDirectoryHeader = 16;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;

void padTo(std::string& bytes, size_t alignment) {
    while (bytes.size() % alignment) bytes += '\0';
}

class Reader {
public:
    Reader(const std::string& section, uint32_t rva) : section_(section), rva_(rva) {}

    // One directory level: calls `each(key, offsetOrData, isDirectory)`.
    template <typename Each>
    std::string directory(uint32_t offset, Each each) {
        if (offset + static_cast<uint64_t>(kDirectoryHeader) > section_.size())
            return "a resource directory lies outside the section";
        // The header's last two words count named entries and id entries; both kinds of 8-byte
        // entry follow it.
        const uint32_t count = le::get16(section_, offset + 12) + static_cast<uint32_t>(le::get16(section_, offset + 14));
        if (offset + kDirectoryHeader + static_cast<uint64_t>(count) * kEntrySize > section_.size())
            return "a resource directory's entries run past the section";
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = offset + kDirectoryHeader + i * kEntrySize;
            const uint32_t nameField = le::get32(section_, at);
            const uint32_t target = le::get32(section_, at + 4);
            Key key;
            // A set high bit makes the rest of the field an offset to a length-prefixed UTF-16
            // name; without it the field is an id that must fit in 16 bits.
            if (nameField & kHighBit) {
                const uint64_t nameAt = nameField & ~kHighBit;
                if (nameAt + 2 > section_.size()) return "a resource name lies outside the section";
                const uint16_t length = le::get16(section_, nameAt);
                if (nameAt + 2 + 2ull * length > section_.size()) return "a resource name runs past the section";
                key.named = true;
                for (uint16_t c = 0; c < length; ++c) key.name += static_cast<char16_t>(le::get16(section_, nameAt + 2 + 2 * c));
            } else {
                if (nameField > 0xFFFF) return "a resource id is out of range";
                key.id = static_cast<uint16_t>(nameField);
            }
            // The target's high bit marks a subdirectory and is cleared before the offset is
            // passed on. The first callback that fails stops the walk.
            if (std::string why = each(key, target & ~kHighBit, (target & kHighBit) != 0); !why.empty()) return why;
        }
        return "";
    }

    std::string data(uint32_t offset, Data& data) {
        if (offset + static_cast<uint64_t>(kDataEntrySize) > section_.size())
            return "a resource data entry lies outside the section";
        const uint32_t rva = le::get32(section_, offset);
        const uint32_t size = le::get32(section_, offset + 4);
        // With the section at RVA 0x5000, a 4-byte blob at RVA 0x5058 is read from offsets 0x58 to
        // 0x5B; the whole blob must lie in the section.
        if (rva < rva_ || static_cast<uint64_t>(rva - rva_) + size > section_.size())
            return "a resource's data lies outside the section";
        data.bytes = section_.substr(rva - rva_, size);
        data.codePage = le::get32(section_, offset + 8);
        return "";
    }

private:
    const std::string& section_;
    uint32_t rva_;
};

}  // namespace

Key Key::text(const std::string& ascii) {
    Key key;
    key.named = true;
    // Only a to z are upper-cased; other bytes are widened to one UTF-16 unit each, unchanged.
    for (char c : ascii) key.name += static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return key;
}

bool Key::operator<(const Key& other) const {
    if (named != other.named) return named;
    return named ? name < other.name : id < other.id;
}

std::string parse(const std::string& section, uint32_t sectionRva, Tree& tree) {
    Reader reader(section, sectionRva);
    // The tree is emptied first, so after an error it holds what was read up to that point. A key
    // read twice reaches the same entry, and the last data read for it wins.
    tree.clear();
    // Exactly three levels; a directory where data belongs (or the reverse)
    // is refused, which also rules out loops.
    return reader.directory(0, [&](const Key& type, uint32_t typeAt, bool typeIsDirectory) -> std::string {
        if (!typeIsDirectory) return "a resource type without a directory";
        Names& names = tree[type];
        return reader.directory(typeAt, [&](const Key& name, uint32_t nameAt, bool nameIsDirectory) -> std::string {
            if (!nameIsDirectory) return "a resource name without a directory";
            Languages& languages = names[name];
            return reader.directory(nameAt, [&](const Key& language, uint32_t dataAt, bool isDirectory) -> std::string {
                if (isDirectory || language.named) return "a resource language that is not a number";
                return reader.data(dataAt, languages[language.id]);
            });
        });
    });
}

std::string encode(const Tree& tree, uint32_t sectionRva) {
    // Layout: every directory (root, types, names), the data entries, the
    // name strings, then the data itself, each blob on an 8-byte boundary.
    struct Directory {
        uint32_t offset;
        std::vector<std::pair<Key, uint32_t>> entries;  // key, index of child (dir or data entry)
        bool leaf;
    };
    std::vector<Directory> directories;
    std::vector<const Data*> dataEntries;
    std::vector<std::u16string> names;

    // Directories are numbered breadth-first: the root, then one per type, then one per name. Only
    // name directories are leaves, whose child indices refer to data entries.
    directories.push_back({0, {}, false});
    std::vector<std::pair<size_t, const Names*>> typeDirs;
    for (const auto& [type, typeNames] : tree) {
        directories[0].entries.push_back({type, static_cast<uint32_t>(directories.size())});
        typeDirs.push_back({directories.size(), &typeNames});
        directories.push_back({0, {}, false});
    }
    std::vector<std::pair<size_t, const Languages*>> nameDirs;
    for (const auto& [index, typeNames] : typeDirs) {
        for (const auto& [name, languages] : *typeNames) {
            directories[index].entries.push_back({name, static_cast<uint32_t>(directories.size())});
            nameDirs.push_back({directories.size(), &languages});
            directories.push_back({0, {}, true});
        }
    }
    for (const auto& [index, languages] : nameDirs) {
        for (const auto& [language, data] : *languages) {
            directories[index].entries.push_back({Key::number(language), static_cast<uint32_t>(dataEntries.size())});
            dataEntries.push_back(&data);
        }
    }

    // Each directory takes 16 bytes plus 8 per entry. One type, one name and one language give
    // three 24-byte directories, so the data entries start at 72 and the fixed part ends at 88.
    uint32_t at = 0;
    for (Directory& d : directories) {
        d.offset = at;
        at += kDirectoryHeader + kEntrySize * static_cast<uint32_t>(d.entries.size());
    }
    const uint32_t dataEntriesAt = at;
    at += kDataEntrySize * static_cast<uint32_t>(dataEntries.size());

    std::string out(at, '\0');
    std::map<std::u16string, uint32_t> nameOffsets;
    // Each distinct name is written once, the first time it is met, after the data entries; out
    // grows here beyond the fixed part.
    auto nameOffset = [&](const std::u16string& name) {
        auto found = nameOffsets.find(name);
        if (found != nameOffsets.end()) return found->second;
        const uint32_t offset = static_cast<uint32_t>(out.size());
        out.resize(out.size() + 2 + 2 * name.size());
        le::put16(out, offset, static_cast<uint16_t>(name.size()));
        for (size_t i = 0; i < name.size(); ++i) le::put16(out, offset + 2 + 2 * i, static_cast<uint16_t>(name[i]));
        nameOffsets.emplace(name, offset);
        return offset;
    };

    for (const Directory& d : directories) {
        uint16_t namedCount = 0;
        for (const auto& entry : d.entries) namedCount += entry.first.named;
        le::put16(out, d.offset + 12, namedCount);
        le::put16(out, d.offset + 14, static_cast<uint16_t>(d.entries.size() - namedCount));
        for (size_t i = 0; i < d.entries.size(); ++i) {
            const auto& [key, child] = d.entries[i];
            const uint32_t entryAt = d.offset + kDirectoryHeader + kEntrySize * static_cast<uint32_t>(i);
            le::put32(out, entryAt, key.named ? kHighBit | nameOffset(key.name) : key.id);
            le::put32(out, entryAt + 4,
                  d.leaf ? dataEntriesAt + kDataEntrySize * child : kHighBit | directories[child].offset);
        }
    }
    for (size_t i = 0; i < dataEntries.size(); ++i) {
        // Each blob starts on an 8-byte boundary, and its entry records sectionRva plus that
        // offset: in the example above, with no names, sectionRva + 88. The entry's fourth word
        // stays zero from the initial fill.
        padTo(out, 8);
        const uint32_t entryAt = dataEntriesAt + kDataEntrySize * static_cast<uint32_t>(i);
        le::put32(out, entryAt, sectionRva + static_cast<uint32_t>(out.size()));
        le::put32(out, entryAt + 4, static_cast<uint32_t>(dataEntries[i]->bytes.size()));
        le::put32(out, entryAt + 8, dataEntries[i]->codePage);
        out += dataEntries[i]->bytes;
    }
    return out;
}

}  // namespace rsrc
