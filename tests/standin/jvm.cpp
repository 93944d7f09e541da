// Stand-in jvm.dll for tests. Loading it appends its own path to
// jvm-loaded.log beside it, so a test can tell which VM library was chosen.
// Built twice: with the export JNI_CreateJavaVM, and without it.
#include <windows.h>

#include "StandinFiles.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(instance, path, sizeof path);
        appendLine(directoryOf(instance) + "jvm-loaded.log", std::string(path, length));
    }
    return TRUE;
}

#ifndef STANDIN_WITHOUT_CREATE
extern "C" __declspec(dllexport) long __stdcall JNI_CreateJavaVM(void**, void**, void*) {
    return -1;  // JNI_ERR: this stand-in starts no VM yet
}
#else
extern "C" __declspec(dllexport) long __stdcall JNI_GetDefaultJavaVMInitArgs(void*) { return -1; }
#endif
