// Splitting argument texts and substituting launcher variables: the text
// rules of the launch parameters, free of any system call.
#pragma once

#include <vector>

#include "Text.h"

using TextList = std::vector<NarrowText>;

struct SplitResult {
    const char* rest;    // where the split stopped
    bool unclosedQuote;  // a quote without its closing quote: nothing after it was split
};

// Appends the arguments of `text` to `list`. Arguments are separated by
// single blanks (tabs are ordinary characters); a double quote or an
// apostrophe opens a quote that runs to the next same character. With a
// prefix, every argument must begin with it (the prefix is dropped) and
// the split stops at the first text that does not.
SplitResult splitArguments(const char* text, const char* prefix, TextList& list);

// Replaces every occurrence of `pattern`, scanning on behind each inserted
// value. Grows the text as needed.
void replaceAll(NarrowText& text, const char* pattern, const char* value);

// The launcher variables of the VM parameters, in their fixed order.
void substituteVariables(NarrowText& text, const char* launcherDirectory, const char* payloadDirectory);

// Appends to a growing text; false only when memory runs out.
bool appendTo(NarrowText& text, const char* more);
bool appendTo(NarrowText& text, const char* more, size_t length);
bool appendTo(WideText& text, const char16_t* more);
