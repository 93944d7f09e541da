// The exception that ended main: read through JNI into a text (its class
// and message, its stack trace and its causes, as printStackTrace shows
// them), and handed to the main thread's uncaught-exception handler as
// java.exe hands it, so that the program's own crash reporter sees it (the
// default handler prints it to standard error).
#pragma once

#include "common/Jni.h"
#include "common/Text.h"

// Takes the pending exception `thrown` out of the VM's hands, gives it to
// the handler and returns its account, one line per line feed.
WideText handOverUncaughtException(jni::Env* env, jni::jthrowable thrown);

// Hands the exception over, shows message 20022 with it, keeps the account
// of the failed start and destroys the VM as java.exe does (it waits for
// the program's other threads); exit code 1.
[[noreturn]] void failWithUncaughtException(jni::VM* vm, jni::Env* env, jni::jthrowable thrown);
