#include "RuntimeDownload.h"

#include "../common/ConfigFormat.h"
#include "Messages.h"

// The transfer itself is not built yet: every download fails as a failed
// download does.
void downloadRuntime(HWND, const char*) { failWithWideMessage(config::kWideMsgDownloadFailed); }
