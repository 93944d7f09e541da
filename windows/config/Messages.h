// Every message to the user and every requested end of the process.
//
// Messages appear in a message box while useMessageBoxes is true and as a
// line on standard error otherwise. Before anything is shown, the payload
// files and directory remembered so far are recorded as pending deletions.
#pragma once

#include <windows.h>

#include "common/ConfigStore.h"
#include "common/MessageText.h"

// A configured failure message: the id of its text, and optionally a
// placeholder and the value that replaces its first occurrence.
struct LauncherError {
    MessageId id;
    const char* placeholder = nullptr;
    const char* value = nullptr;
};

void setMessageOwner(HWND owner);

void rememberTempFile(const char* path);
void rememberTempDir(const char* path);
void scheduleTempCleanup();

// The work that must be done however the process ends (deleting the
// payload directory). It runs once: from the process's entry point when
// WinMain returns, from every end requested below, and from the VM's exit
// hook.
// The first thread to end the process runs the clean-up and gives the
// exit code; any other that tries meanwhile waits for it, and shows no
// message.
void setProcessEndCleanup(void (*cleanup)());
void runProcessEndCleanup();
// Runs the clean-up, then ends the process with `code`.
[[noreturn]] void endProcess(unsigned code);

void showMessage(const char* text);
void showWideMessage(const wchar_t* text);
void showConfigMessage(const LauncherError& error);
// A wide configured message with every occurrence of each placeholder
// filled.
void showWideConfigMessage(MessageId id, const WidePlaceholder* placeholders, size_t count);
[[noreturn]] void failWithWideConfigMessage(MessageId id, const WidePlaceholder* placeholders, size_t count);

// A line of progress on standard error (the console flavour has no
// dialog): each call writes over the open line; `done` ends it.
void showProgressLine(const wchar_t* text, bool done);

// The system's own description of an error code, for a message.
WideText systemErrorText(DWORD error);

[[noreturn]] void failWithText(const char* text);
[[noreturn]] void failWithWideMessage(MessageId id);
[[noreturn]] void failWithMessage(const LauncherError& error);
