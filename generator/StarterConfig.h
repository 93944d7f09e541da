// The commented configuration `quarn-pack init` writes.
#pragma once

extern const char* const kStarterConfig;
