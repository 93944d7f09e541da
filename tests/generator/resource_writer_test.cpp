// The generator's resource writer on the host: trees survive a round trip
// through the section encoding, damaged sections and icon files are refused
// with a reason instead of being read out of bounds, and the header fields
// follow a replaced section.
#include <gtest/gtest.h>

#include <string>

#include "IconFile.h"
#include "PeImage.h"
#include "ResourceTree.h"
#include "VersionInfo.h"

namespace {

// Each int becomes one char, so 0 gives an embedded NUL byte that a string literal would stop at.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Little-endian store: 0x12345678 becomes the bytes 78 56 34 12. operator[] does not grow the
// string, so the caller keeps at + 4 within its size.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
// Builds the value from the highest byte down, each step shifting the earlier bytes up by 8.
uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Covers a named type beside numbered ones, named and numbered names, two languages under one name
// (0x409 and 0x407), an empty item with code page 1252, and a 1000-byte item.
rsrc::Tree sampleTree() {
    rsrc::Tree tree;
    tree[rsrc::Key::number(rsrc::kIcon)][rsrc::Key::number(1)][0].bytes = "first icon";
    tree[rsrc::Key::number(rsrc::kIcon)][rsrc::Key::number(2)][0].bytes = std::string(1000, 'x');
    tree[rsrc::Key::number(rsrc::kGroupIcon)][rsrc::Key::text("mainico")][0].bytes = "group";
    tree[rsrc::Key::number(rsrc::kGroupIcon)][rsrc::Key::text("APPLE")][0].bytes = "other group";
    tree[rsrc::Key::number(5)][rsrc::Key::number(103)][0x409].bytes = "dialog, English";
    tree[rsrc::Key::number(5)][rsrc::Key::number(103)][0x407].bytes = "dialog, German";
    tree[rsrc::Key::text("CUSTOM")][rsrc::Key::number(7)][0] = rsrc::Data{"", 1252};
    return tree;
}

// Walks the type, name and language levels in step. Keys are compared with < in both directions,
// and equal sizes are checked first so the paired iterators end together.
bool sameTree(const rsrc::Tree& a, const rsrc::Tree& b) {
    if (a.size() != b.size()) return false;
    for (auto ai = a.begin(), bi = b.begin(); ai != a.end(); ++ai, ++bi) {
        if (ai->first < bi->first || bi->first < ai->first || ai->second.size() != bi->second.size()) return false;
        for (auto an = ai->second.begin(), bn = bi->second.begin(); an != ai->second.end(); ++an, ++bn) {
            if (an->first < bn->first || bn->first < an->first || an->second.size() != bn->second.size())
                return false;
            for (auto al = an->second.begin(), bl = bn->second.begin(); al != an->second.end(); ++al, ++bl)
                if (al->first != bl->first || al->second.bytes != bl->second.bytes ||
                    al->second.codePage != bl->second.codePage)
                    return false;
        }
    }
    return true;
}

TEST(ResourceTree, RoundTripKeepsEveryEntryAndPutsNamesFirst) {
    const uint32_t rva = 0x50000;
    const std::string section = rsrc::encode(sampleTree(), rva);
    rsrc::Tree back;
    ASSERT_EQ(rsrc::parse(section, rva, back), "");
    EXPECT_TRUE(sameTree(back, sampleTree()));
    // The root: one named type, then the numbered ones rising (3, 5, 14).
    EXPECT_EQ(get32(section, 12), 1u | 3u << 16);
    // The high bit of an entry's name field marks a name string rather than an id.
    EXPECT_NE(get32(section, 16) & 0x80000000u, 0u);
    EXPECT_EQ(get32(section, 24), 3u);
    EXPECT_EQ(get32(section, 32), 5u);
    EXPECT_EQ(get32(section, 40), 14u);
    // Names are stored upper-case, as the loader looks them up.
    EXPECT_NE(section.find(bytes({'M', 0, 'A', 0, 'I', 0, 'N', 0})), std::string::npos);
}

TEST(ResourceTree, DamagedSectionsAreRefusedWithAReason) {
    const uint32_t rva = 0x1000;
    const std::string good = rsrc::encode(sampleTree(), rva);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    };
    // Each case overwrites 4 bytes of the good section. 14 is the id count, now 0xFFFF. 20 is the
    // first entry's offset: with the high bit, a subdirectory far beyond the end; without it, a
    // data entry at the type level. 16 is a name offset out of range.
    const Case cases[] = {
        {"entry count past the end", 14, 0xFFFF, "entries run past"},
        {"subdirectory outside", 20, 0x80000000u | 0xFFFFFF, "outside the section"},
        {"type without a directory", 20, 0x40, "without a directory"},
        {"name string outside", 16, 0x80000000u | 0xFFFFFF, "name lies outside"},
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        put32(damaged, c.at, c.value);
        rsrc::Tree tree;
        EXPECT_NE(rsrc::parse(damaged, rva, tree).find(c.reason), std::string::npos) << c.what;
    }
    rsrc::Tree tree;
    // The data addresses were written for rva 0x1000, so with a section base 0x10000 higher they
    // fall before the section.
    EXPECT_NE(rsrc::parse(good, rva + 0x10000, tree), "") << "data addresses before the section";
    // Ten bytes is shorter than the 16-byte root directory header.
    EXPECT_NE(rsrc::parse(good.substr(0, 10), rva, tree), "") << "cut inside the root";
}

// Header of reserved 0, type 1 (icon) and image count. Then one 16-byte entry per image (width and
// height 32, size at 8, file offset at 12), then the images in order. Two 64-byte images get
// offsets 38 and 102.
std::string iconFile(std::initializer_list<std::string> images) {
    std::string out = bytes({0, 0, 1, 0, static_cast<int>(images.size()), 0});
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const std::string& image : images) {
        std::string entry(16, '\0');
        entry[0] = entry[1] = 32;
        put32(entry, 8, static_cast<uint32_t>(image.size()));
        put32(entry, 12, offset);
        offset += static_cast<uint32_t>(image.size());
        out += entry;
    }
    for (const std::string& image : images) out += image;
    return out;
}

// A 64-byte bitmap header with height twice the width, as icon bitmaps store the image and its
// mask. It has one plane at 12 and the bit count at 14.
std::string bitmap(uint32_t headerSize, int width, int bits) {
    std::string image(64, '\0');
    put32(image, 0, headerSize);
    put32(image, 4, static_cast<uint32_t>(width));
    put32(image, 8, static_cast<uint32_t>(2 * width));
    image[12] = 1;
    image[14] = static_cast<char>(bits);
    return image;
}

TEST(IconFile, GroupEntriesCarryIdsInPlaceOfOffsets) {
    // The 8-byte PNG signature, then a chunk length of 13 and the IHDR tag, padded with 16 zero
    // bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(16, '\0');
    IconResources icon;
    // Ids are given from 7 upward in image order, so the second image gets 8.
    ASSERT_EQ(readIconFile(iconFile({bitmap(40, 32, 32), png}), 7, icon), "");
    ASSERT_EQ(icon.images.size(), 2u);
    EXPECT_EQ(icon.images[1], png);
    // The group is a 6-byte header plus 14 bytes per image. Bytes 12 and 13 of each entry hold the
    // id where the file had a 4-byte offset.
    ASSERT_EQ(icon.group.size(), 6u + 2 * 14);
    EXPECT_EQ(icon.group[6 + 12], 7);
    EXPECT_EQ(icon.group[6 + 14 + 12], 8);
}

TEST(IconFile, BrokenFilesAreRefusedWithTheirReason) {
    const std::string good = iconFile({bitmap(40, 32, 32)});
    std::string pointsOutside = good;
    // 6 + 12 is the first entry's offset field. 0xFFFFFFF0 + 64 wraps to 0x30, which would look
    // inside the 86-byte file.
    put32(pointsOutside, 6 + 12, 0xFFFFFFF0u);  // offset + size wraps in 32 bits
    const std::pair<std::string, const char*> cases[] = {
        {"", "not an icon file"},
        {bytes({0, 0, 2, 0, 1, 0}), "not an icon file"},  // a cursor file
        {bytes({0, 0, 1, 0, 0, 0}), "no images"},
        {bytes({0, 0, 1, 0, 3, 0}), "ends inside its list"},
        {pointsOutside, "lies outside the file"},
        {iconFile({bitmap(12, 32, 32)}), "neither a PNG image nor a bitmap"},
        {iconFile({bitmap(40, 0, 32)}), "impossible size"},
        {iconFile({bitmap(40, 32, 7)}), "7 bits per pixel"},
        {iconFile({std::string("\x89PNG\r\n\x1a\n", 8)}), "PNG image without its header"},
    };
    // Each reason need only appear within the returned text.
    for (const auto& [file, reason] : cases) {
        IconResources icon;
        EXPECT_NE(readIconFile(file, 1, icon).find(reason), std::string::npos) << reason;
    }
}

TEST(VersionInfo, VersionNumbers) {
    std::array<uint16_t, 4> parts{};
    EXPECT_TRUE(parseVersionNumber("1.2.3.4", parts));
    EXPECT_EQ(parts, (std::array<uint16_t, 4>{1, 2, 3, 4}));
    // A single number fills the remaining parts with zeros; 65535 is the largest that fits, and
    // 65536 is refused.
    EXPECT_TRUE(parseVersionNumber("65535", parts));
    EXPECT_EQ(parts, (std::array<uint16_t, 4>{65535, 0, 0, 0}));
    for (const char* bad : {"", "1.", ".1", "1..2", "1.2.3.4.5", "65536", "1.2a", "-1", "1 .2"})
        EXPECT_FALSE(parseVersionNumber(bad, parts)) << bad;
}

TEST(PeImage, ReplacedSectionKeepsTheHeadersConsistent) {
    // A minimal PE32 image: headers, one .rsrc section at 0x1000.
    std::string image(0x400, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The PE header offset at 0x3C points to 0x40. The machine field at 0x44 is 0x14C, the section
    // count is at 0x46, and the optional header size is at 0x54.
    put32(image, 0x3C, 0x40);
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    image[0x44] = 0x4C;
    image[0x45] = 0x01;
    image[0x46] = 1;        // one section
    image[0x54] = 0xE0;     // optional header size 224
    const size_t optional = 0x58;
    // Magic 0x10B marks PE32.
    image[optional] = 0x0B;
    image[optional + 1] = 0x01;
    put32(image, optional + 8, 0x200);      // initialised data
    put32(image, optional + 32, 0x1000);    // section alignment
    put32(image, optional + 36, 0x200);     // file alignment
    put32(image, optional + 56, 0x2000);    // image size
    put32(image, optional + 64, 1);         // a checksum is kept
    put32(image, optional + 92, 16);        // data directories
    // Data directory 2 (resources), each 8 bytes: address 0x1000 and size 0x10.
    put32(image, optional + 96 + 16, 0x1000);
    put32(image, optional + 96 + 20, 0x10);
    const size_t header = optional + 224;
    // Section header: virtual size at 8, address at 12, raw size at 16, file offset at 20.
    image.replace(header, 5, ".rsrc");
    put32(image, header + 8, 0x10);
    put32(image, header + 12, 0x1000);
    put32(image, header + 16, 0x200);
    put32(image, header + 20, 0x200);
    image.resize(0x400, '\0');

    const std::string resources(0x1234, 'r');
    ASSERT_EQ(pe::replaceResourceSection(image, resources), "");
    // 0x1234 rounds up to the 0x200 file alignment as 0x1400, so the file is 0x200 + 0x1400 bytes.
    // In memory it rounds to 0x2000, so the image size is 0x1000 + 0x2000 = 0x3000. The directory
    // size keeps the exact 0x1234.
    EXPECT_EQ(image.size(), 0x200u + 0x1400u);
    EXPECT_EQ(get32(image, header + 8), 0x1234u);
    EXPECT_EQ(get32(image, header + 16), 0x1400u);
    EXPECT_EQ(get32(image, optional + 56), 0x3000u);
    EXPECT_EQ(get32(image, optional + 8), 0x1400u);
    EXPECT_EQ(get32(image, optional + 96 + 20), 0x1234u);
    // The stored checksum must equal what imageChecksum computes for the image, given the checksum
    // field's offset.
    pe::refreshChecksum(image);
    EXPECT_EQ(get32(image, optional + 64), pe::imageChecksum(image, optional + 64));

    // Bytes after the last section's data make the replacement refuse with a reason.
    image += "tail";
    EXPECT_NE(pe::replaceResourceSection(image, resources).find("follows the image"), std::string::npos);
}

}  // namespace
