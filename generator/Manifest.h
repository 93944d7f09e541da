// The application manifest of a launcher: the stub's assembly identity and
// its dependency on version 6 of the common controls, plus what the
// configuration asks of Windows (execution level, DPI awareness).
#pragma once

#include <cstdint>
#include <string>

struct ManifestSettings {
    std::string executionLevel;  // "", "asInvoker", "highestAvailable" or "requireAdministrator"
    std::string dpiAwareness;    // "", "unaware", "system", "perMonitor" or "perMonitorV2"
    std::string activeCodePage;  // "" or "UTF-8"
};

bool isExecutionLevel(const std::string& text);
bool isDpiAwareness(const std::string& text);

// The manifest text for a stub built for `machine` (the PE machine field).
std::string buildManifest(const ManifestSettings& settings, uint16_t machine);
