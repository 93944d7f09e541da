// The launcher's own texts for a configuration that lacks one: a block
// written by an older generator or by another tool may have no entry (or
// an empty one) for a message, a title or a button, and the user must
// never see an empty message.
#pragma once

#include "ConfigStore.h"

// The built-in text of a message, title or button id; nullptr for ids that
// are not texts the launcher shows.
const char* builtinText(MessageId id);

// Gives every text the launcher may show that is missing or empty in
// `store` its built-in text (plain ASCII, in the map the id is read from).
void fillMissingTexts(ConfigStore& store);
