// Reading the launcher's own command line.
#pragma once

// The command line without the program name: leading blanks and tabs are
// skipped, then the program name (a double-quoted name up to and including
// the next double quote, or the end; otherwise up to the first blank or
// tab), then the blanks and tabs that follow it. Points into commandLine.
const char* argumentTail(const char* commandLine);

// True when the whole tail is "/manual" or "-manual" (byte-exact, case
// sensitive; the terminator takes part in the comparison).
bool isManualSwitch(const char* tail);
