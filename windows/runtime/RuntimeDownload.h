// The download of a runtime archive offered by the choice dialog.
#pragma once

#include <windows.h>

// Fetches `url` into jre.tar.gz in the working directory, showing progress
// in the progress dialog; ends the process with message 20002 or 20003 when
// that cannot be done.
void downloadRuntime(HWND progressDialog, const char* url);
