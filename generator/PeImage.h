// The headers of a stub as the generator needs them: where its sections
// lie, and how to replace the resource section at the end of the image
// while every header field that depends on its size stays consistent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct Section {
    std::string name;  // up to 8 characters
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
    uint64_t headerOffset = 0;  // file offset of this section's header
};

struct ImageLayout {
    uint16_t machine = 0;
    uint16_t subsystem = 0;  // 2: a window program, 3: a console program
    bool plus = false;  // PE32+ (64-bit) optional header
    uint64_t optionalHeader = 0;
    uint32_t fileAlignment = 0;
    uint32_t sectionAlignment = 0;
    uint32_t checksum = 0;
    uint32_t resourceRva = 0, resourceSize = 0;
    uint32_t certificateOffset = 0, certificateSize = 0;
    std::vector<Section> sections;

    // The data directory entry `index` sits here in the file.
    uint64_t dataDirectory(unsigned index) const {
        return optionalHeader + (plus ? 112 : 96) + 8ull * index;
    }
};

// Reads the headers; returns an empty text, or the reason the bytes are not
// a Windows program the generator can work with.
std::string readLayout(const std::string& image, ImageLayout& layout);

// The checksum Windows keeps in the optional header, over the whole file
// with the checksum field itself taken as zero.
uint32_t imageChecksum(const std::string& image, uint64_t checksumOffset);

// The same checksum over a file handed over piece by piece, in order.
class ImageChecksum {
public:
    explicit ImageChecksum(uint64_t checksumOffset) : field_(checksumOffset) {}
    void add(const char* bytes, size_t size);
    uint32_t value() const;

private:
    uint64_t field_;
    uint64_t position_ = 0;
    uint64_t sum_ = 0;
    uint32_t low_ = 0;  // the first byte of a word whose second is still to come
};

// Replaces the last section of `image` (which must be the resource section,
// ending where the file ends) by `resources`, laid out for the section's
// unchanged address. Section sizes, image size, initialised-data size and
// the resource directory entry follow. Returns an empty text or the reason
// it cannot be done.
std::string replaceResourceSection(std::string& image, const std::string& resources);

// Where the headers carry a checksum (it is optional for programs), sets it
// for the file as it now is: call it last, on the whole launcher.
void refreshChecksum(std::string& file);

}  // namespace pe
