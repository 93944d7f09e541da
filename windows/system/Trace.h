// A readable account of a run, for support: with the environment variable
// QUARN_TRACE naming a file, each step of the launch appends a line to it
// (the search entries tried, every candidate java.exe and its verdict, the
// VM chosen, what the VM is given, and how the run ended). Without the
// variable the account is kept in memory (up to a limit), so that a start
// that fails can still leave it behind (see UserLogs).
#pragma once

#include <windows.h>

#include <initializer_list>

// Opens the file QUARN_TRACE names, if any; called once, before any other
// thread runs.
void startTrace();

// Appends one line made of the pieces (null pieces are skipped), behind the
// time of day and the thread's id. The file is UTF-8: trace takes texts in
// the ANSI code page, traceUtf8 texts already in UTF-8 (the arguments).
void trace(std::initializer_list<const char*> pieces);
void traceUtf8(std::initializer_list<const char*> pieces);

// True while an account is kept (in a file or in memory), so that callers
// can skip composing lines nobody reads.
bool tracing();

// The account is kept in memory (QUARN_TRACE is unset).
bool tracingInMemory();
// Writes the account kept in memory to `file`.
void writeTraceInMemory(HANDLE file);
