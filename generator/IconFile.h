// An .ico file turned into the resources Windows programs carry: one icon
// resource per image and a group that lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IconResources {
    std::vector<std::string> images;  // image bytes, as stored in the file
    // The group directory; image i is referred to by id firstId + i.
    std::string group;
};

// Checks the file and builds its resources; returns an empty text or the
// reason the bytes are not a usable icon.
std::string readIconFile(const std::string& bytes, uint16_t firstId, IconResources& icon);
