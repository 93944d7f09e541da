#include "JarManifest.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "HostPlatform.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLongestComment = 65535;
// No manifest comes near this; a larger one is not read.
constexpr uint64_t kLargestManifest = 4 << 20;
const char kManifestName[] = "META-INF/MANIFEST.MF";

uint64_t little(const std::string& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool sameWithoutCase(const std::string& a, const char* b) {
    const size_t length = std::char_traits<char>::length(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Where the central directory is and how many entries it has.
struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;
};

std::string findDirectory(const ReadAt& read, uint64_t fileSize, Directory& directory) {
    if (fileSize < kEndSize) return "is not a zip file (too short)";
    const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndSize + kLongestComment);
    std::string tail;
    if (!read(fileSize - tailSize, static_cast<size_t>(tailSize), tail)) return "could not be read";
    size_t end = std::string::npos;
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;)
        if (little(tail, at, 4) == kEndSignature && at + kEndSize + little(tail, at + 20, 2) <= tail.size()) {
            end = at;
            break;
        }
    if (end == std::string::npos) return "is not a zip file (no end of central directory)";
    directory.entries = little(tail, end + 10, 2);
    directory.size = little(tail, end + 12, 4);
    directory.offset = little(tail, end + 16, 4);
    const uint64_t endOffset = fileSize - tailSize + end;
    const bool zip64 = directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF;
    if (zip64 && endOffset >= 20) {
        std::string locator;
        if (!read(endOffset - 20, 20, locator) || little(locator, 0, 4) != kZip64LocatorSignature)
            return "is damaged (no zip64 locator)";
        std::string record;
        if (!read(little(locator, 8, 8), 56, record) || little(record, 0, 4) != kZip64EndSignature)
            return "is damaged (no zip64 end of central directory)";
        directory.entries = little(record, 32, 8);
        directory.size = little(record, 40, 8);
        directory.offset = little(record, 48, 8);
    }
    if (directory.offset > fileSize || directory.size > fileSize - directory.offset)
        return "is damaged (its central directory lies outside the file)";
    return "";
}

std::string inflateRaw(const std::string& compressed, uint64_t expected, std::string& out) {
    out.assign(static_cast<size_t>(expected), '\0');
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "could not be inflated";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != expected) return "has a damaged manifest (it cannot be inflated)";
    return "";
}

}  // namespace

const std::string* JarManifest::find(const std::string& name) const {
    for (const auto& attribute : attributes)
        if (sameWithoutCase(attribute.first, name.c_str())) return &attribute.second;
    return nullptr;
}

JarManifest parseManifest(const std::string& text) {
    JarManifest manifest;
    size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r')) ++at;
        if (line.empty()) break;
        if (line[0] == ' ') {
            if (!manifest.attributes.empty()) manifest.attributes.back().second += line.substr(1);
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) continue;
        manifest.attributes.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return manifest;
}

std::string readJarManifest(const ReadAt& read, uint64_t fileSize, JarManifest& manifest) {
    manifest = {};
    Directory directory;
    if (std::string why = findDirectory(read, fileSize, directory); !why.empty()) return why;
    std::string entries;
    if (!read(directory.offset, static_cast<size_t>(directory.size), entries)) return "could not be read";
    size_t at = 0;
    for (uint64_t index = 0; index < directory.entries; ++index) {
        if (at + 46 > entries.size() || little(entries, at, 4) != kCentralSignature)
            return "is damaged (its central directory ends early)";
        const uint64_t method = little(entries, at + 10, 2);
        uint64_t compressedSize = little(entries, at + 20, 4);
        uint64_t size = little(entries, at + 24, 4);
        const size_t nameLength = little(entries, at + 28, 2);
        const size_t extraLength = little(entries, at + 30, 2);
        const size_t commentLength = little(entries, at + 32, 2);
        uint64_t localOffset = little(entries, at + 42, 4);
        if (at + 46 + nameLength + extraLength + commentLength > entries.size())
            return "is damaged (its central directory ends early)";
        const std::string name = entries.substr(at + 46, nameLength);
        // The zip64 extra field holds, in order, whichever of the sizes
        // and the offset did not fit.
        for (size_t extra = at + 46 + nameLength; extra + 4 <= at + 46 + nameLength + extraLength;) {
            const uint64_t id = little(entries, extra, 2), length = little(entries, extra + 2, 2);
            size_t field = extra + 4;
            const size_t fieldEnd = std::min(field + length, at + 46 + nameLength + extraLength);
            if (id == 1) {
                for (uint64_t* value : {&size, &compressedSize, &localOffset})
                    if (*value == 0xFFFFFFFF && field + 8 <= fieldEnd) {
                        *value = little(entries, field, 8);
                        field += 8;
                    }
            }
            extra += 4 + length;
        }
        at += 46 + nameLength + extraLength + commentLength;
        if (!sameWithoutCase(name, kManifestName)) continue;

        if (size > kLargestManifest || compressedSize > kLargestManifest) return "has a manifest too large to be one";
        std::string local;
        if (!read(localOffset, 30, local) || little(local, 0, 4) != kLocalSignature)
            return "is damaged (the manifest's entry is not where the directory says)";
        const uint64_t dataOffset = localOffset + 30 + little(local, 26, 2) + little(local, 28, 2);
        std::string data;
        if (!read(dataOffset, static_cast<size_t>(compressedSize), data)) return "is damaged (the manifest ends early)";
        std::string text;
        if (method == 0) {
            text = std::move(data);
        } else if (method == 8) {
            if (std::string why = inflateRaw(data, size, text); !why.empty()) return why;
        } else {
            return "has a manifest compressed by a method other than deflate";
        }
        manifest = parseManifest(text);
        return "";
    }
    return "";
}

std::string readJarManifest(const std::string& path, JarManifest& manifest) {
    std::ifstream file(pathOf(path), std::ios::binary);
    if (!file) return "could not be opened";
    file.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(file.tellg());
    const ReadAt read = [&file, size](uint64_t offset, size_t count, std::string& out) {
        if (offset > size || count > size - offset) return false;
        out.assign(count, '\0');
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        return count == 0 || static_cast<bool>(file.read(out.data(), static_cast<std::streamsize>(count)));
    };
    return readJarManifest(read, size, manifest);
}
