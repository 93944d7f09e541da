// Reading the launcher's own command line.
#pragma once

#include "ArgumentText.h"

// The command line without the program name: leading blanks and tabs are
// skipped, then the program name (a double-quoted name up to and including
// the next double quote, or the end; otherwise up to the first blank or
// tab), then the blanks and tabs that follow it. Points into commandLine.
const char* argumentTail(const char* commandLine);

// True when the whole tail is "/manual" or "-manual" (byte-exact, case
// sensitive; the terminator takes part in the comparison).
bool isManualSwitch(const char* tail);

// Appends the arguments of a command line's tail as every Windows program
// splits them (the C runtime's rules, those of CommandLineToArgvW): blanks
// and tabs separate arguments outside double quotes; 2n backslashes before
// a double quote give n backslashes and the quote opens or closes a quoted
// part, 2n+1 give n backslashes and a literal quote; backslashes elsewhere
// are literal; in a run of double quotes every third one is a literal
// quote. Works on UTF-8, whose multi-byte characters hold no ASCII byte.
void splitWindowsArguments(const char* tail, TextList& list);

// The tail split for the launch: the leading "-J" arguments (without their
// prefix, when `takeJavaOptions`) and the program's arguments after them.
// `windowsRules` picks splitWindowsArguments; otherwise splitArguments,
// whose unclosed quote is reported.
struct LaunchArguments {
    TextList javaOptions;
    TextList program;
    bool unclosedQuote = false;
};
LaunchArguments splitLaunchArguments(const char* tail, bool windowsRules, bool takeJavaOptions);
