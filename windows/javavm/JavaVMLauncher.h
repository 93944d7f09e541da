// The in-process launch: VM options, class path and program arguments, and
// the run of the configured main class through JNI.
#pragma once

#include "common/ArgumentText.h"
#include "common/Jni.h"

// Fills the VM's start-up arguments for a VM of the feature release
// `javaFeature` (options stay allocated for the life of the process): the
// options of VmOptions, the crash report's place and the hooks.
void buildVmInitArgs(const TextList& properties, const char* payloadDirectory, const TextList& javaOptions,
                     jni::jint version, int javaFeature, jni::JavaVMInitArgs& arguments);

// Splits the command line's tail (`commandLine`) by the configured rules,
// creates the VM, runs main and destroys the VM after main returned.
// Returns only then: a VM that does not start (message 1005 with the
// reason), an exception out of main (message 20022) and a crash (20023)
// are reported here and end the process with exit code 1.
void launchJavaApplication(jni::jint version, const char* commandLine, const char* commFile,
                           const char* semaphoreName, const char* payloadDirectory);

// Called before a VM that did not start is reported (the runtime store
// forgets a runtime whose VM does not start).
void setVmStartFailureHandler(void (*handler)());
