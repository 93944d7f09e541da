// A program's own native library, loaded through System.load, that
// imports quarn-native-dependency.dll: it loads only where that library is
// found.
#include <windows.h>

extern "C" __declspec(dllimport) int quarnNativeDependency();

extern "C" __declspec(dllexport) int quarnNativeLibrary() { return quarnNativeDependency(); }
