// One running copy of an application that asks for it (entry 156), per
// user session.
#pragma once

// Returns when this start is the one to run: no other copy holds the
// application's mutex (a copy that crashed has let it go). Otherwise brings
// the running copy's window to the front, restoring it when minimised, and
// ends the process with exit code 0 before anything is written.
void keepSingleInstance();
