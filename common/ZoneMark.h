// The mark Windows puts on a file that came from the Internet: an
// alternate data stream "Zone.Identifier" holding
//     [ZoneTransfer]
//     ZoneId=3
// (3 the Internet, 4 restricted sites).
#pragma once

#include <cstddef>

// The ZoneId of the [ZoneTransfer] section of a mark's text, or -1 when it
// names none.
int zoneOfMark(const char* text, size_t length);

// A file from the Internet or a restricted site: anyone may have put it
// there.
inline bool isDownloadZone(int zone) { return zone >= 3; }
