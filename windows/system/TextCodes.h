// Conversions between the three encodings the launcher meets: UTF-16 (the
// system's wide calls and Java strings), the ANSI code page (the narrow
// calls, the configuration's narrow texts and what the VM's invocation
// interface takes) and UTF-8 (the program arguments, which must keep every
// character on their way to main, and the trace).
#pragma once

#include "common/Text.h"

WideText wideOfCodePage(const char* text, unsigned codePage);
NarrowText codePageOfWide(const wchar_t* text, unsigned codePage);

// ANSI code page <-> UTF-8. A character the code page lacks becomes the
// system's default character.
NarrowText utf8OfAnsi(const char* text);
NarrowText ansiOfUtf8(const char* text);
