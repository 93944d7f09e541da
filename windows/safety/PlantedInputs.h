// Whether the files a launcher reads from its own folder may be trusted.
//
// A web page can drop a file into the Downloads folder beside a downloaded
// launcher without a word: a "setup.exe.vmoptions" whose options reach
// the VM (an agent, a command to run on an error), or a "jre" folder that
// the search list's first entry would take ahead of an installed Java. A
// launcher whose folder is the user's Downloads folder, or whose options
// file carries the mark of a file from the Internet, reads neither.
#pragma once

// True unless the launcher's folder is the Downloads folder or its options
// file is marked as downloaded (decided once; the trace says why). It
// loads the shell's library: ask only when such a file or folder is there.
bool filesBesideLauncherTrusted();
