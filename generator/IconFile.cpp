/*
 * Turns the bytes of an .ico file into the resources Windows expects for an icon: one resource per
 * image, plus a group directory that names each image by a resource id counted up from firstId.
 * readIconFile checks the header and each directory entry. It has checkImage accept only PNG
 * images with an IHDR chunk, or bitmaps with one of three known header sizes. It stops at the
 * first problem and returns a reason the user can read.
 */
#include "IconFile.h"

#include "LittleEndian.h"

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kFileEntrySize = 16;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr size_t kBitmapHeaderSize = 40;

// Why an image is not one Windows can draw, or an empty text.
std::string checkImage(const std::string& image) {
    if (image.compare(0, 8, kPngSignature, 8) == 0) {
        // 24 bytes reach past the IHDR chunk's width and height, which follow the 8-byte signature
        // and the chunk's length and type.
        if (image.size() < 24 || image.compare(12, 4, "IHDR") != 0) return "a PNG image without its header";
        return "";
    }
    // The bitmap header's own size names its version (info, V4, V5).
    const uint32_t headerSize = image.size() < kBitmapHeaderSize ? 0 : le::get32(image, 0);
    if (headerSize != kBitmapHeaderSize && headerSize != 108 && headerSize != 124)
        return "neither a PNG image nor a bitmap";
    const int32_t width = static_cast<int32_t>(le::get32(image, 4));
    const int32_t height = static_cast<int32_t>(le::get32(image, 8));
    const uint16_t bitCount = le::get16(image, 14);
    // The height may be up to twice 256, because an icon bitmap's height counts its colour image
    // and its mask together.
    if (width <= 0 || width > 256 || height <= 0 || height > 512) return "a bitmap of an impossible size";
    if (le::get16(image, 12) != 1) return "a bitmap with other than one plane";
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return "a bitmap of " + std::to_string(bitCount) + " bits per pixel";
    return "";
}

}  // namespace

std::string readIconFile(const std::string& bytes, uint16_t firstId, IconResources& icon) {
    if (bytes.compare(0, 8, kPngSignature, 8) == 0)
        return "a PNG image, not an icon file: put it into an .ico file (for example with ImageMagick: "
               "magick app.png -define icon:auto-resize=256,48,32,16 app.ico)";
    if (bytes.size() < kHeaderSize || le::get16(bytes, 0) != 0 || le::get16(bytes, 2) != 1)
        return "not an icon file (it does not begin with an icon header)";
    const uint16_t count = le::get16(bytes, 4);
    if (count == 0) return "the icon file holds no images";
    // Each directory entry takes 16 bytes after the 6-byte header, so 3 images need at least 54
    // bytes.
    if (kHeaderSize + kFileEntrySize * count > bytes.size())
        return "the icon file ends inside its list of " + std::to_string(count) + " images";
    // Resource ids must stay within 16 bits. For example, firstId 65530 with 7 images would need
    // ids up to 65536, so it is refused.
    if (static_cast<uint32_t>(firstId) + count > 0x10000) return "too many images";

    // Reset first so that an earlier icon leaves nothing behind. On an error, `icon` keeps
    // whatever was built before it.
    icon = IconResources{};
    le::append16(icon.group, 0);
    le::append16(icon.group, 1);
    le::append16(icon.group, count);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = kHeaderSize + kFileEntrySize * i;
        const uint32_t size = le::get32(bytes, entry + 8);
        const uint32_t offset = le::get32(bytes, entry + 12);
        const std::string which = "image #" + std::to_string(i + 1);
        if (size == 0) return which + " is empty";
        // Summed in 64 bits so that offset plus size cannot wrap around.
        if (static_cast<uint64_t>(offset) + size > bytes.size())
            return which + " lies outside the file (" + std::to_string(size) + " bytes at offset " +
                   std::to_string(offset) + ", the file has " + std::to_string(bytes.size()) + ")";
        std::string image = bytes.substr(offset, size);
        if (std::string why = checkImage(image); !why.empty()) return which + " is " + why;
        // The group entry is the file entry with the image's id in place
        // of its offset.
        icon.group += bytes.substr(entry, 12);
        le::append16(icon.group, static_cast<uint16_t>(firstId + i));
        icon.images.push_back(std::move(image));
    }
    return "";
}
