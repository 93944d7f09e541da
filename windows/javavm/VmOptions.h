// The VM's options and the order that lets the later ones win: the
// launcher's properties, a heap sized to the machine, JDK_JAVA_OPTIONS,
// the main jar's manifest, the user's options file, the class path, the
// configured parameters, the user's options file where it overrides them,
// and the command line's -J options.
#pragma once

#include <cstdint>

#include "common/ArgumentText.h"

// -Dquarn.commFile=..., -Dquarn.semaphoreName=... (when given) and
// -Dquarn.manualJre=true (in manual mode).
TextList buildLauncherProperties(const char* commFile, const char* semaphoreName);

// The class-path option: -Djava.class.path="; then every element and ';',
// then a closing quote.
NarrowText buildClassPathOption(const char* payloadDirectory);

// Splits a configured text by the launcher's rules into `list`; an
// unclosed quote ends the process with message 1007.
void splitConfigured(const char* text, TextList& list);

// Every option for a VM of the feature release `javaFeature` (0: not
// known), in the code page; `javaOptions` are the command line's -J
// options in UTF-8.
TextList buildVmOptions(const TextList& properties, const char* payloadDirectory, const TextList& javaOptions,
                        int javaFeature);

// The physical memory in MB, 0 when the system does not say.
uint64_t machineMemoryMb();
