// A readable account of a run, for support: with the environment variable
// QUARN_TRACE naming a file, each step of the launch appends a line to it
// (the search entries tried, every candidate java.exe and its verdict, the
// VM chosen, what the VM is given, and how the run ended). Without the
// variable nothing is written and a trace call costs one test.
#pragma once

#include <initializer_list>

// Opens the file QUARN_TRACE names, if any; called once, before any other
// thread runs.
void startTrace();

// Appends one line made of the pieces (null pieces are skipped), behind the
// time of day and the thread's id. The file is UTF-8: trace takes texts in
// the ANSI code page, traceUtf8 texts already in UTF-8 (the arguments).
void trace(std::initializer_list<const char*> pieces);
void traceUtf8(std::initializer_list<const char*> pieces);

// True when a trace file is being written, so that callers can skip
// composing lines nobody reads.
bool tracing();
