// The launcher's per-user log folder,
// %LOCALAPPDATA%\veltrano-labs\quarn\logs\<launcher name>\: the VM's crash
// reports and the account of the last failed start, kept where support can
// ask for them after the fact.
#pragma once

#include "windows/system/Paths.h"

// The crash reports the folder keeps (the newest ones).
constexpr unsigned kKeptCrashReports = 5;
// The VM's crash report, named by its process id ("%p").
constexpr const char* kCrashReportPattern = "hs_err_pid%p.log";

// The folder, made where missing, with a trailing backslash. False when it
// cannot be named or made, or is reached through a link.
bool userLogFolder(char (&out)[kPathCapacity]);

// Deletes all but the newest `keep` crash reports of the folder.
void keepNewestCrashReports(const char* folder, unsigned keep = kKeptCrashReports);

// The account of this start (the trace kept in memory while QUARN_TRACE is
// unset) as last-failure.txt in the folder. Once per process; nothing when
// the trace goes to a file of the user's.
void keepFailureAccount();
