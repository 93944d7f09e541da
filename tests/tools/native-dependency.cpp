// A library that a program's own native library imports (the tests'
// stand-in for a database or media library shipped beside it).
#include <windows.h>

extern "C" __declspec(dllexport) int quarnNativeDependency() { return 42; }
