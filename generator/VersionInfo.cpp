/*
 * Builds and reads the Windows version resource. The resource is a tree of nodes: each has a
 * six-byte header (total length, value length, type), then a NUL-terminated UTF-16LE key, a value
 * and child nodes, all padded to 4-byte boundaries. encodeVersionInfo assembles the tree bottom-up
 * through node(), which fills in its header only after the key, value and children are appended.
 * decodeVersionInfo walks the same layout with readVersionNode, taking the two version numbers
 * from the fixed block and every string of every table. The encoder always writes one U.S. English
 * Unicode table and a matching Translation entry.
 */
#include "VersionInfo.h"

#include <vector>

#include "CodePage.h"
#include "LittleEndian.h"

namespace {

void padTo4(std::string& out) {
    while (out.size() % 4) out += '\0';
}
std::string utf16z(const std::string& utf8) {
    std::string ignored;
    // A conversion failure is ignored and gives empty text, so the result is then just the two
    // zero bytes, one UTF-16 NUL.
    std::string text = utf8ToUtf16le(utf8, ignored).value_or("");
    return text + std::string(2, '\0');
}

// One node of the version tree: length, value length, type, key, value,
// then the children, each on a 4-byte boundary. A text value's length
// counts characters, a binary one's bytes.
std::string node(const std::string& key, const std::string& value, bool text,
                 const std::vector<std::string>& children = {}) {
    // Six zero bytes reserve the header; the lengths are known only once key, value and children
    // are in, so they are patched in below.
    std::string out(6, '\0');
    out += utf16z(key);
    padTo4(out);
    out += value;
    for (const std::string& child : children) {
        padTo4(out);
        out += child;
    }
    // The total length is stored in 16 bits, little-endian. It counts the padding before each
    // child but nothing after the node's last byte.
    out[0] = static_cast<char>(out.size() & 0xFF);
    out[1] = static_cast<char>(out.size() >> 8);
    // A text length counts UTF-16 units: "1.0" with its terminator is 8 bytes, giving 4. The
    // binary fixed block gives 52.
    const size_t valueLength = text ? value.size() / 2 : value.size();
    out[2] = static_cast<char>(valueLength & 0xFF);
    out[3] = static_cast<char>(valueLength >> 8);
    out[4] = text ? 1 : 0;
    return out;
}

uint32_t high(const std::array<uint16_t, 4>& v) { return static_cast<uint32_t>(v[0]) << 16 | v[1]; }
uint32_t low(const std::array<uint16_t, 4>& v) { return static_cast<uint32_t>(v[2]) << 16 | v[3]; }

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructureVersion = 0x00010000;
constexpr uint32_t kFlagsMask = 0x3F;
constexpr uint32_t kOsWindowsNt = 0x00040004;
constexpr uint32_t kTypeApplication = 1;
constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint16_t kCodePageUnicode = 1200;

}  // namespace

// Reads up to four dot-separated decimal parts, each starting with a digit; parts not given stay 0
// from the reset. "1.2" gives {1,2,0,0}. "1.", ".1", "1..2", "1.2.3.4.5" and "65536" are all
// refused; the last fails as soon as the running value passes 0xFFFF, which also keeps long digit
// runs from overflowing. On failure, parts keep what was read so far.
bool parseVersionNumber(const std::string& text, std::array<uint16_t, 4>& parts) {
    parts = {};
    size_t part = 0, at = 0;
    while (true) {
        if (part == 4 || at >= text.size() || text[at] < '0' || text[at] > '9') return false;
        uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
            if (value > 0xFFFF) return false;
        }
        parts[part++] = static_cast<uint16_t>(value);
        if (at == text.size()) return true;
        if (text[at++] != '.') return false;
    }
}

std::string encodeVersionInfo(const VersionInfo& info) {
    std::string fixed;
    // Thirteen 32-bit words (52 bytes) in the fixed block's order: signature, structure version,
    // file version high and low, product version high and low, flags mask, flags, OS, file type,
    // subtype and a two-word date. decodeVersionInfo reads this back only when at least 52 bytes
    // are present.
    for (uint32_t word : {kFixedSignature, kFixedStructureVersion, high(info.fileVersion), low(info.fileVersion),
                          high(info.productVersion), low(info.productVersion), kFlagsMask, 0u, kOsWindowsNt,
                          kTypeApplication, 0u, 0u, 0u})
        le::append32(fixed, word);

    std::vector<std::string> strings;
    for (const auto& [name, value] : info.strings) strings.push_back(node(name, utf16z(value), true));
    char tableKey[9];
    const uint32_t translation = static_cast<uint32_t>(kLanguageUsEnglish) << 16 | kCodePageUnicode;
    // Writes the translation as eight upper-case hex digits, most significant first: 0x0409 << 16
    // | 1200 gives "040904B0", the name of the single string table.
    for (int i = 0; i < 8; ++i) tableKey[i] = "0123456789ABCDEF"[(translation >> (28 - 4 * i)) & 0xF];
    tableKey[8] = '\0';
    const std::string stringFileInfo = node("StringFileInfo", "", true, {node(tableKey, "", true, strings)});

    std::string translationValue;
    // A binary value of four bytes, language then code page, each 16-bit little-endian, matching
    // the table name above.
    le::append16(translationValue, kLanguageUsEnglish);
    le::append16(translationValue, kCodePageUnicode);
    const std::string varFileInfo = node("VarFileInfo", "", true, {node("Translation", translationValue, false)});

    return node("VS_VERSION_INFO", fixed, false, {stringFileInfo, varFileInfo});
}

namespace {

// One node of the version tree read at `at`, within `end`: its value and
// the span of its children.
struct VersionNode {
    // These are absolute offsets into the buffer. end is one past the node; value and children are
    // where the value and the first child start, and children may lie past end when there are
    // none.
    size_t end = 0;
    uint16_t valueLength = 0;
    bool text = false;
    std::string key;  // UTF-8
    size_t value = 0;
    size_t children = 0;
};

// Rounds up to a multiple of 4: 5, 6 and 7 give 8, and 8 stays 8.
size_t alignedTo4(size_t at) { return (at + 3) & ~size_t{3}; }

// Fails when the header, the stated length or the key's terminator does not fit within limit. A
// length under 6 is refused, so loops that step to a node's end always move forward.
bool readVersionNode(const std::string& bytes, size_t at, size_t limit, VersionNode& node) {
    if (at + 6 > limit) return false;
    const uint16_t length = le::get16(bytes, at);
    if (length < 6 || at + length > limit) return false;
    node.end = at + length;
    node.valueLength = le::get16(bytes, at + 2);
    node.text = le::get16(bytes, at + 4) == 1;
    size_t keyEnd = at + 6;
    while (keyEnd + 1 < node.end && (bytes[keyEnd] || bytes[keyEnd + 1])) keyEnd += 2;
    if (keyEnd + 1 >= node.end) return false;
    node.key = utf16leToUtf8(bytes.substr(at + 6, keyEnd - (at + 6)));
    node.value = alignedTo4(keyEnd + 2);
    // A text value length counts UTF-16 units, so 4 means 8 bytes. Children start at the next
    // 4-byte boundary after the value.
    const size_t valueBytes = node.text ? node.valueLength * size_t{2} : node.valueLength;
    node.children = alignedTo4(node.value + valueBytes);
    return node.value <= node.end;
}

}  // namespace

// Returns false only when the root cannot be read or is not named VS_VERSION_INFO. The version
// numbers are set only when a signed 52-byte fixed block fits. Strings are added to or overwrite
// info.strings, so earlier contents not found here stay.
bool decodeVersionInfo(const std::string& bytes, VersionInfo& info) {
    VersionNode root;
    if (!readVersionNode(bytes, 0, bytes.size(), root) || root.key != "VS_VERSION_INFO") return false;
    if (root.valueLength >= 52 && root.value + 52 <= root.end && le::get32(bytes, root.value) == kFixedSignature) {
        const auto split = [](uint32_t highWord, uint32_t lowWord) {
            return std::array<uint16_t, 4>{static_cast<uint16_t>(highWord >> 16), static_cast<uint16_t>(highWord),
                                           static_cast<uint16_t>(lowWord >> 16), static_cast<uint16_t>(lowWord)};
        };
        // Offsets 8 to 20 skip the signature and structure version, matching the encoder's word
        // order.
        info.fileVersion = split(le::get32(bytes, root.value + 8), le::get32(bytes, root.value + 12));
        info.productVersion = split(le::get32(bytes, root.value + 16), le::get32(bytes, root.value + 20));
    }
    // Nodes on each level are visited in turn. An unreadable node ends only its own level; what
    // was read before it is kept, and true is still returned.
    for (size_t at = root.children; at < root.end;) {
        VersionNode fileInfo;
        if (!readVersionNode(bytes, at, root.end, fileInfo)) break;
        // Only StringFileInfo is descended into; VarFileInfo and other nodes are skipped by their
        // length.
        if (fileInfo.key == "StringFileInfo") {
            for (size_t t = fileInfo.children; t < fileInfo.end;) {
                VersionNode table;
                if (!readVersionNode(bytes, t, fileInfo.end, table)) break;
                for (size_t s = table.children; s < table.end;) {
                    VersionNode string;
                    if (!readVersionNode(bytes, s, table.end, string)) break;
                    size_t valueEnd = string.value;
                    while (valueEnd + 1 < string.end && (bytes[valueEnd] || bytes[valueEnd + 1])) valueEnd += 2;
                    // A name repeated in a later table overwrites the earlier value.
                    info.strings[string.key] = utf16leToUtf8(bytes.substr(string.value, valueEnd - string.value));
                    s = alignedTo4(string.end);
                }
                t = alignedTo4(table.end);
            }
        }
        at = alignedTo4(fileInfo.end);
    }
    return true;
}
