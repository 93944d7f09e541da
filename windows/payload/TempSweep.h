// The start-up sweep: what earlier runs of any launcher left behind.
//
// Only payload directories of this launcher directly in the temporary
// directory, and what lies in them, are ever deleted; never one that a
// running launcher holds, and never anything reached through a link.
#pragma once

#include "windows/system/Paths.h"

// Carries out what earlier runs recorded as pending deletions and takes the
// settled items out of the records; every item that is not such a path is
// dropped from the records untouched.
void clearPendingDeletions();

// Removes payload directories that no running launcher holds and that
// have not changed for `minimumAgeSeconds`: those of runs that were killed,
// crashed or lost their power, which recorded nothing.
void removeAbandonedPayloadDirectories(unsigned minimumAgeSeconds = 60);

// Removes version-cache entries of VMs inside payload directories, which
// earlier versions wrote at every start that unpacked a runtime.
void removePayloadVersionCacheEntries();

// The whole sweep, run once at start-up before this run makes anything.
void cleanUpEarlierRuns();
