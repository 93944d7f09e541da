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
    std::string text = utf8ToUtf16le(utf8, ignored).value_or("");
    return text + std::string(2, '\0');
}

// One node of the version tree: length, value length, type, key, value,
// then the children, each on a 4-byte boundary. A text value's length
// counts characters, a binary one's bytes.
std::string node(const std::string& key, const std::string& value, bool text,
                 const std::vector<std::string>& children = {}) {
    std::string out(6, '\0');
    out += utf16z(key);
    padTo4(out);
    out += value;
    for (const std::string& child : children) {
        padTo4(out);
        out += child;
    }
    out[0] = static_cast<char>(out.size() & 0xFF);
    out[1] = static_cast<char>(out.size() >> 8);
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
    for (uint32_t word : {kFixedSignature, kFixedStructureVersion, high(info.fileVersion), low(info.fileVersion),
                          high(info.productVersion), low(info.productVersion), kFlagsMask, 0u, kOsWindowsNt,
                          kTypeApplication, 0u, 0u, 0u})
        le::append32(fixed, word);

    std::vector<std::string> strings;
    for (const auto& [name, value] : info.strings) strings.push_back(node(name, utf16z(value), true));
    char tableKey[9];
    const uint32_t translation = static_cast<uint32_t>(kLanguageUsEnglish) << 16 | kCodePageUnicode;
    for (int i = 0; i < 8; ++i) tableKey[i] = "0123456789ABCDEF"[(translation >> (28 - 4 * i)) & 0xF];
    tableKey[8] = '\0';
    const std::string stringFileInfo = node("StringFileInfo", "", true, {node(tableKey, "", true, strings)});

    std::string translationValue;
    le::append16(translationValue, kLanguageUsEnglish);
    le::append16(translationValue, kCodePageUnicode);
    const std::string varFileInfo = node("VarFileInfo", "", true, {node("Translation", translationValue, false)});

    return node("VS_VERSION_INFO", fixed, false, {stringFileInfo, varFileInfo});
}
