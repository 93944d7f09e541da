// The process's entry point. The stub links no C runtime start-up code:
// msvcrt.dll sets itself up when it loads, so all that is left to do here
// is to run the static constructors, call WinMain and end the process as
// the C runtime's exit would, after the clean-up. (The start-up objects of
// the C runtime cost the stub 7 KB: argument parsing, pseudo-relocations,
// TLS and math-error support it does not use.)
#include <windows.h>

#include <cstdlib>

#include "windows/config/Messages.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int);

// The constructor list the linker script lays out: -1 (or a count), the
// constructors, then a null.
extern "C" void (*__CTOR_LIST__[])();

namespace {

void runStaticConstructors() {
    size_t count = 0;
    while (__CTOR_LIST__[count + 1]) ++count;
    // Last to first, as the compiler's own start-up runs them.
    for (size_t i = count; i >= 1; --i) __CTOR_LIST__[i]();
}

}  // namespace

extern "C" void WinMainCRTStartup() {
    runStaticConstructors();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), show);
    runProcessEndCleanup();
    std::exit(code);
}
