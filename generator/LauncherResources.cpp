/*
 * Edits a stub's resource section. applyResources parses the last section into a tree and replaces
 * the icon group with its images, the version and the manifest as requested. It then encodes the
 * tree at the same virtual address and hands it to pe::replaceResourceSection. loadIconFile checks
 * an icon file early and keeps its raw bytes for replaceIcon.
 */
#include "LauncherResources.h"

#include <algorithm>

#include "IconFile.h"
#include "LauncherFile.h"
#include "PeImage.h"
#include "ResourceTree.h"

namespace {

// The stub's icon group: the dialogs and the window class load it by name.
const char* const kIconGroup = "MAINICO";
constexpr uint16_t kNeutralLanguage = 0;
constexpr uint16_t kManifestId = 1;
constexpr uint16_t kVersionId = 1;

// The icon file was checked when it was loaded; only the ids it gets from
// this stub can still fail.
std::string replaceIcon(rsrc::Tree& tree, const std::string& file) {
    rsrc::Names& groups = tree[rsrc::Key::number(rsrc::kGroupIcon)];
    rsrc::Names& icons = tree[rsrc::Key::number(rsrc::kIcon)];
    const rsrc::Key groupKey = rsrc::Key::text(kIconGroup);
    // The images the old group names go with it.
    for (const auto& [language, group] : groups[groupKey]) {
        const std::string& g = group.bytes;
        for (size_t at = 6; at + 14 <= g.size(); at += 14) {
            // Each 14-byte group entry ends with the image's resource id, little-endian, in bytes
            // 12 and 13.
            const uint16_t id = static_cast<uint16_t>(static_cast<unsigned char>(g[at + 12]) |
                                                      static_cast<unsigned char>(g[at + 13]) << 8);
            icons.erase(rsrc::Key::number(id));
        }
    }
    groups.erase(groupKey);
    uint16_t firstId = 1;
    // New ids follow the highest numbered icon left: with 1, 2 and 7 left, the images become 8, 9
    // and so on; named icons do not count.
    for (const auto& [key, languages] : icons)
        if (!key.named && key.id >= firstId) firstId = static_cast<uint16_t>(key.id + 1);

    IconResources icon;
    if (std::string why = readIconFile(file, firstId, icon); !why.empty()) return "icon: " + why;
    for (size_t i = 0; i < icon.images.size(); ++i)
        icons[rsrc::Key::number(static_cast<uint16_t>(firstId + i))][kNeutralLanguage].bytes = std::move(icon.images[i]);
    groups[groupKey][kNeutralLanguage].bytes = std::move(icon.group);
    return "";
}

// Puts `bytes` in place of every language of one resource, or adds it.
void replaceResource(rsrc::Tree& tree, uint16_t type, uint16_t id, std::string bytes) {
    rsrc::Languages& languages = tree[rsrc::Key::number(type)][rsrc::Key::number(id)];
    // The first existing language is kept and all others dropped, so one language remains; a new
    // resource is language-neutral.
    const uint16_t language = languages.empty() ? kNeutralLanguage : languages.begin()->first;
    languages.clear();
    languages[language].bytes = std::move(bytes);
}

}  // namespace

std::string loadIconFile(const std::string& path, std::string& bytes) {
    std::string error;
    auto file = readWholeFile(path, error);
    if (!file) return error;
    IconResources ignored;
    // firstId 1 serves only the check; replaceIcon builds the resources again with ids from the
    // stub.
    if (std::string why = readIconFile(*file, 1, ignored); !why.empty()) return why;
    bytes = std::move(*file);
    return "";
}

std::string applyResources(std::string& stub, const LauncherResources& resources) {
    pe::ImageLayout layout;
    if (std::string why = pe::readLayout(stub, layout); !why.empty()) return why;
    const pe::Section& section = layout.sections.back();
    const std::string sectionBytes =
        stub.substr(section.rawOffset, std::min(section.rawSize, section.virtualSize));
    rsrc::Tree tree;
    if (std::string why = rsrc::parse(sectionBytes, section.virtualAddress, tree); !why.empty())
        return "the stub's resources cannot be read: " + why;

    if (!resources.icon.empty())
        if (std::string why = replaceIcon(tree, resources.icon); !why.empty()) return why;
    if (resources.version) replaceResource(tree, rsrc::kVersion, kVersionId, encodeVersionInfo(*resources.version));
    if (resources.manifest)
        replaceResource(tree, rsrc::kManifest, kManifestId, buildManifest(*resources.manifest, layout.machine));

    // Encoded at the section's own virtual address because the tree's data entries hold addresses
    // relative to the image.
    return pe::replaceResourceSection(stub, rsrc::encode(tree, section.virtualAddress));
}
