// What a launcher carries besides the stub's own resources: the
// application's icon, version information and manifest settings.
#pragma once

#include <optional>
#include <string>

#include "Manifest.h"
#include "VersionInfo.h"

struct LauncherResources {
    std::string icon;  // the checked .ico file's bytes; empty: the stub's icon stays
    std::optional<VersionInfo> version;
    std::optional<ManifestSettings> manifest;

    bool any() const { return !icon.empty() || version || manifest; }
};

// Reads and checks an icon file into `bytes`; an empty text or the reason
// it is unusable.
std::string loadIconFile(const std::string& path, std::string& bytes);

// Rewrites the stub's resource section with these resources. The stub must
// pass the layout check. Returns an empty text or the reason.
std::string applyResources(std::string& stub, const LauncherResources& resources);
