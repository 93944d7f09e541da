// Stand-in for the C runtime libraries that a real VM's jvm.dll imports
// from the VM's bin directory (msvcr100.dll, vcruntime140.dll and the
// like): jvm-needs-runtime.dll cannot be loaded unless this library is
// found in that directory.
extern "C" __declspec(dllexport) int standinRuntimeProbe() { return 42; }
