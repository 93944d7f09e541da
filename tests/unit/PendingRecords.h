// The pending-deletion records as the tests read them.
#pragma once

#include <string>

#include "windows/system/Registry.h"

// The text of a pending-deletion value; empty when it is missing.
inline std::string pending(const char* value) {
    RegistryKey key = createRegistryKey(HKEY_CURRENT_USER, kPendingDeletionKey);
    NarrowText text;
    readRegistryString(key.get(), value, text);
    return text.c_str();
}
