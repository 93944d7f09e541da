// config/: what this launcher was given and how it speaks: its own file,
// the configuration block, the values the start-up sets, and the one
// reporter of messages and ends of the process.
//
// The process-wide configuration read from the block behind the image.
#pragma once

#include <cstdint>

#include "common/ConfigFormat.h"

// Reads the block into the store. When the executable cannot be read,
// returns the "Internal Error: ..." text for the caller to report (the
// reporter itself takes its texts from here); null on success.
const char* loadConfiguration();

const char* configString(MessageId id);
const wchar_t* configWideString(MessageId id);
int32_t configInt(MessageId id);
uint32_t configColor(MessageId id);

// Replaces the store and the values derived from it, as loadConfiguration
// does after reading the block (also used by tests that run launch steps
// without an executable of their own).
void installConfiguration(ConfigStore&& loaded);

// Set by loadConfiguration.
extern int32_t payloadPosition;
// True unless executableType is neither 1 nor 5.
extern bool useMessageBoxes;
// First character of entry 2001 ('e' launcher, 'i' installer), 0 if absent.
extern char productKind;
