// Why a start failed after the VM was found, in words a user can pass on:
// the result of JNI_CreateJavaVM by its JNI name, what the VM printed while
// it started, and the uncaught exception that ended main.
#pragma once

#include <cstddef>

#include "Text.h"

// Bounds of what a message box shows; the trace keeps everything.
constexpr size_t kShownVmOutputLines = 15;
constexpr size_t kShownStackLines = 8;

// A VM library without the one function the launcher calls.
constexpr const char* kNoCreateJavaVmDetail = "JNI_CreateJavaVM: not found in the VM's library";

// "JNI_ENOMEM (-4): not enough memory" and the like, in the words of JNI's
// own documentation; "JNI error -9" for a code JNI does not name.
NarrowText jniResultText(int result);

// The -Xmx option that is in force among `options` (the last one given), or
// null.
const char* maximumHeapOption(const char* const* options, size_t count);

// The detail shown after message 1005. `result` is what JNI_CreateJavaVM
// returned, or, with `exited`, the exit code the VM gave while it was
// being created. `heapOption` (or null) is named for JNI_ENOMEM.
// `vmOutput` is what the VM printed meanwhile: its last
// kShownVmOutputLines lines are shown.
NarrowText vmStartFailureDetail(int result, bool exited, const char* heapOption, const char* vmOutput);

// The first line of an exception's account (its class and message) and
// its first kShownStackLines lines of stack trace, with "..." for the rest.
// `account` is the whole account, one line per line feed.
WideText exceptionSummary(const char16_t* account);
