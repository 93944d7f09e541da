/*
 * Reads the main attributes of a jar's manifest. readJarManifest lists the zip's entries and
 * streams the first one whose name matches META-INF/MANIFEST.MF without case into a text capped at
 * 4 MiB. parseManifest turns that text into name-value pairs in file order, and find looks names
 * up with the same ASCII case folding.
 */
#include "JarManifest.h"

#include "ZipReader.h"

namespace {

// No manifest comes near this; a larger one is not read.
constexpr uint64_t kLargestManifest = 4 << 20;
const char kManifestName[] = "META-INF/MANIFEST.MF";

bool sameWithoutCase(const std::string& a, const char* b) {
    const size_t length = std::char_traits<char>::length(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        // Only ASCII A to Z are folded, so the result does not depend on the locale; other bytes
        // must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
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
    // A UTF-8 byte order mark is skipped so it does not become part of the first attribute's name.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        // After a CR, a following LF is taken too, so CR LF is one break, while a lone LF or CR
        // also ends a line: "A: 1\r\nB: 2" gives the lines "A: 1" and "B: 2".
        if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r')) ++at;
        if (line.empty()) break;
        if (line[0] == ' ') {
            // Only the single leading space is dropped, so " x" appends "x"; a continuation before
            // any attribute is ignored.
            if (!manifest.attributes.empty()) manifest.attributes.back().second += line.substr(1);
            continue;
        }
        const size_t colon = line.find(": ");
        // A line without ": ", or with an empty name, is skipped rather than failing the whole
        // manifest.
        if (colon == std::string::npos || colon == 0) continue;
        manifest.attributes.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return manifest;
}

std::string readJarManifest(const std::string& path, JarManifest& manifest) {
    manifest = {};
    uint64_t fileSize = 0;
    const ReadAt read = readAtFile(path, fileSize);
    if (!read) return "could not be opened";
    std::vector<ZipEntry> entries;
    if (std::string why = listZip(read, fileSize, entries); !why.empty()) return why;
    for (const ZipEntry& entry : entries) {
        if (!sameWithoutCase(entry.name, kManifestName)) continue;
        // The recorded size is checked first; the callback checks again against the bytes actually
        // produced.
        if (entry.size > kLargestManifest) return "has a manifest too large to be one";
        std::string text;
        const std::string why = readZipEntry(read, entry, [&text](const char* bytes, size_t size) {
            if (text.size() + size > kLargestManifest) return std::string("has a manifest too large to be one");
            text.append(bytes, size);
            return std::string();
        });
        if (!why.empty()) return why;
        manifest = parseManifest(text);
        return "";
    }
    // With no manifest entry the manifest stays empty, and this is not an error.
    return "";
}
