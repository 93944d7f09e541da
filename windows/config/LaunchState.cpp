/*
 * Defines the start-up values, each starting empty, null, false or zero until start-up sets it.
 */
#include "windows/config/LaunchState.h"

const char* launchArguments = "";
bool manualMode = false;
char payloadDirectory[8192];
HINSTANCE moduleInstance = nullptr;
bool consoleFlavour = false;
bool dialogsAreWide = false;
volatile bool programStarted = false;
int32_t progressMaximum = 0;
int32_t progressPosition = 0;
