/*
 * Reads the PE header fields the generator needs into an ImageLayout, replaces the trailing
 * resource section in place, and computes the optional-header checksum. replaceResourceSection and
 * refreshChecksum each call readLayout again on the current bytes instead of keeping a layout.
 * replaceResourceSection leaves the checksum stale, so refreshChecksum must run after every other
 * change to the file.
 */
#include "PeImage.h"

#include "LittleEndian.h"
#include "common/PeHeader.h"

namespace pe {

namespace {

// A zero alignment leaves the value as it is; otherwise it rounds up, so 0x1234 with 0x200 gives
// 0x1400.
uint64_t alignUp(uint64_t value, uint32_t alignment) {
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr unsigned kResourceDirectory = 2;
constexpr unsigned kCertificateDirectory = 4;

}  // namespace

std::string readLayout(const std::string& image, ImageLayout& layout) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    const uint32_t signature = signatureOffset(bytes, image.size());
    if (signature == 0) return "not a Windows executable";
    // The 4-byte signature and the 20-byte file header must fit before the fields at signature + 4
    // to + 21 are read; the optional header follows them.
    if (signature + 24ull > image.size() || machineOf(bytes + signature, image.size() - signature) == 0)
        return "not a Windows executable (no PE header)";
    layout = ImageLayout{};
    layout.machine = le::get16(image, signature + 4);
    const uint16_t sectionCount = le::get16(image, signature + 6);
    const uint16_t optionalSize = le::get16(image, signature + 20);
    layout.optionalHeader = signature + 24ull;
    if (optionalSize < 2 || layout.optionalHeader + optionalSize > image.size())
        return "the optional header runs past the end of the file";
    const uint16_t magic = le::get16(image, layout.optionalHeader);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) return "unknown optional header kind";
    layout.plus = magic == kMagicPe32Plus;
    // The subsystem word lies at 68 and 69, so it is read only when the declared header covers it;
    // otherwise it stays 0.
    if (optionalSize >= 70) layout.subsystem = le::get16(image, layout.optionalHeader + 68);
    // PE32+ has wider fields, which move the directory count and the directories 16 bytes further
    // on.
    const uint32_t directoryCountAt = layout.plus ? 108 : 92;
    if (optionalSize < directoryCountAt + 4) return "the optional header is too short";
    const uint32_t directories = le::get32(image, layout.optionalHeader + directoryCountAt);
    // At least five directories are needed so that index 4, the certificate entry, exists, and its
    // 8 bytes must lie inside the declared header; the resource entry at index 2 comes before it,
    // so it fits too.
    if (directories <= kCertificateDirectory ||
        layout.dataDirectory(kCertificateDirectory) + 8 > layout.optionalHeader + optionalSize)
        return "the optional header has no resource or certificate directory";
    layout.sectionAlignment = le::get32(image, layout.optionalHeader + 32);
    layout.fileAlignment = le::get32(image, layout.optionalHeader + 36);
    layout.checksum = le::get32(image, layout.optionalHeader + 64);
    layout.resourceRva = le::get32(image, layout.dataDirectory(kResourceDirectory));
    layout.resourceSize = le::get32(image, layout.dataDirectory(kResourceDirectory) + 4);
    layout.certificateOffset = le::get32(image, layout.dataDirectory(kCertificateDirectory));
    layout.certificateSize = le::get32(image, layout.dataDirectory(kCertificateDirectory) + 4);

    const uint64_t table = layout.optionalHeader + optionalSize;
    if (table + 40ull * sectionCount > image.size()) return "section table runs past the end of the file";
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = table + 40ull * i;
        Section section;
        // The 8-byte name field is NUL-padded; c_str() cuts the name at its first NUL, and a name
        // of all eight characters keeps all of them.
        section.name = image.substr(at, 8).c_str();
        section.virtualSize = le::get32(image, at + 8);
        section.virtualAddress = le::get32(image, at + 12);
        section.rawSize = le::get32(image, at + 16);
        section.rawOffset = le::get32(image, at + 20);
        section.headerOffset = at;
        layout.sections.push_back(section);
    }
    return "";
}

uint32_t imageChecksum(const std::string& image, uint64_t checksumOffset) {
    ImageChecksum checksum(checksumOffset);
    checksum.add(image.data(), image.size());
    return checksum.value();
}

// The 16-bit little-endian words summed with their carries folded back in
// (the field counts as zeros), then the file's length added.
void ImageChecksum::add(const char* bytes, size_t size) {
    // position_ counts bytes across calls, so a word's first byte may wait in low_ until the next
    // call. Because the subtraction is unsigned, bytes before the field wrap to huge values, and
    // only the four bytes from field_ count as zero.
    for (size_t i = 0; i < size; ++i, ++position_) {
        uint32_t byte = static_cast<unsigned char>(bytes[i]);
        if (position_ - field_ < 4) byte = 0;
        if (position_ & 1)
            sum_ += low_ | byte << 8;
        else
            low_ = byte;
    }
}

uint32_t ImageChecksum::value() const {
    // A trailing odd byte counts as a word with a zero high byte. Carries are folded, then the
    // length is added: with the field elsewhere, 01 02 03 sums 0x0201 + 0x0003 = 0x0204 and gives
    // 0x0207.
    uint64_t sum = sum_ + ((position_ & 1) ? low_ : 0);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + position_);
}

std::string replaceResourceSection(std::string& image, const std::string& resources) {
    ImageLayout layout;
    if (std::string why = readLayout(image, layout); !why.empty()) return why;
    if (layout.sections.empty()) return "the image has no sections";
    // Only a section that is last in both the table and the file can change size without moving
    // anything else; the checks below require this, and they also refuse an image with a
    // certificate table.
    const Section last = layout.sections.back();
    if (last.name != ".rsrc") return "its last section is '" + last.name + "', not .rsrc";
    if (layout.resourceRva != last.virtualAddress)
        return "the resource directory does not point at the last section";
    if (static_cast<uint64_t>(last.rawOffset) + last.rawSize != image.size())
        return "something follows the image";
    if (layout.certificateSize != 0) return "the stub is signed; sign the launcher, never the stub";

    // 0x1234 bytes with file alignment 0x200 take 0x1400 raw bytes; at address 0x5000 with section
    // alignment 0x1000 they end at 0x6234, so SizeOfImage becomes 0x7000.
    const uint64_t rawSize = alignUp(resources.size(), layout.fileAlignment);
    const uint64_t imageSize = alignUp(static_cast<uint64_t>(last.virtualAddress) + resources.size(),
                                       layout.sectionAlignment);
    if (rawSize > 0x7FFFFFFF || imageSize > 0xFFFFFFFF) return "the resources are too large";

    const uint64_t initialisedDataAt = layout.optionalHeader + 8;
    // SizeOfInitializedData loses the old raw size and gains the new one in 32-bit arithmetic, so
    // the share of the other sections stays.
    const uint32_t initialisedData = le::get32(image, initialisedDataAt) - last.rawSize + static_cast<uint32_t>(rawSize);

    // The file is cut at the section's start, the new bytes are appended, and zeros pad it to the
    // aligned raw size. The section's file offset and address do not change.
    image.resize(last.rawOffset);
    image += resources;
    image.resize(last.rawOffset + rawSize, '\0');
    le::put32(image, last.headerOffset + 8, static_cast<uint32_t>(resources.size()));
    le::put32(image, last.headerOffset + 16, static_cast<uint32_t>(rawSize));
    le::put32(image, layout.optionalHeader + 56, static_cast<uint32_t>(imageSize));
    le::put32(image, initialisedDataAt, initialisedData);
    le::put32(image, layout.dataDirectory(kResourceDirectory) + 4, static_cast<uint32_t>(resources.size()));
    return "";
}

void refreshChecksum(std::string& file) {
    ImageLayout layout;
    // An image that readLayout refuses, or one whose checksum is zero, is left untouched.
    if (!readLayout(file, layout).empty() || layout.checksum == 0) return;
    const uint64_t checksumAt = layout.optionalHeader + 64;
    le::put32(file, checksumAt, imageChecksum(file, checksumAt));
}

}  // namespace pe
