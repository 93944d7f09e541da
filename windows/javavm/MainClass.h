// How the program is started: as java starts it. The runtime's own
// launcher helper loads and checks the main class (it finds main, starts a
// JavaFX application that has none, and says in java's words what is
// missing); a runtime without it gets FindClass and main. The agent the
// main jar's manifest names starts first.
#pragma once

#include "common/ArgumentText.h"
#include "common/ConfigStore.h"
#include "common/Jni.h"

// Starts the manifest's agent, then runs main with the configured and the
// given arguments (UTF-8) on a VM of the feature release `javaFeature`.
// Returns when main returns; a class or method not found (messages 1010
// and 1011) and an exception out of main or the agent end the process.
void runProgram(jni::VM* vm, jni::Env* env, const TextList& programArguments, int javaFeature);

// While the launcher helper checks the main class: the message for its
// refusal, else 0. The helper refuses as java does, with its words on
// standard error and System.exit(1), so the exit hook asks this.
MessageId mainClassRefusal();
