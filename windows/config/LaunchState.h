// Values that the start-up sets on the way to the launch. Each has one
// writer that sets it before the threads that read it exist.
#pragma once

#include <windows.h>

#include <cstdint>

// The argument tail, handed unchanged to the Java program: the command
// line's own text, which lives as long as the process, so that a tail of
// any length reaches the program whole.
extern const char* launchArguments;
// The tail is exactly "/manual" or "-manual".
extern bool manualMode;
// The temporary directory holding the payload; empty without payload files.
extern char payloadDirectory[8192];
extern HINSTANCE moduleInstance;
// The launcher is the console flavour: no progress dialog and no window
// watcher, messages and download progress on standard error. Set first.
extern bool consoleFlavour;
// The system has Unicode window classes: the dialogs are made wide.
extern bool dialogsAreWide;

// Set by the worker just before it calls the program's main.
extern volatile bool programStarted;

// The progress bar's upper bound and position once the watcher runs.
extern int32_t progressMaximum;
extern int32_t progressPosition;
