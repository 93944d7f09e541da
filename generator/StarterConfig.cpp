/*
 * Holds the text of a starter configuration file as one raw string literal, so its quotes,
 * backslashes and '#' comments go into the file exactly as typed. Settings written without a
 * leading '#' are the ones a new file starts with. The commented-out lines show further keys with
 * sample values for the user to enable.
 */
#include "StarterConfig.h"

// The literal begins right after R"( and ends at the )" on its own line, so the text opens with
// its first comment line and closes with a newline; any )" inside the text would end the string
// early. Arrays such as payload = [ ... ] that hold only commented items are empty. All plain
// settings come before the commented [version] block, because in this TOML-style layout every key
// after a table header belongs to that table. Enabling [version] or [manifest] therefore means
// removing the '#' from the header as well as from its keys.
const char* const kStarterConfig = R"(# quarn-pack configuration. Build the launcher with
#     quarn-pack build quarn.toml
# Paths here are relative to this file; 'quarn-pack help build' lists the
# options.

# The launcher to write, and the name its messages use.
output = "myapp.exe"
applicationName = "My Application"
# x64 runs the 64-bit Java that nearly every machine has today; x86 runs
# 32-bit Java runtimes only.
architecture = "x64"
# A command-line program: a console launcher that cmd.exe waits for, with
# the program's standard streams and exit code, and no progress dialog.
# console = true
# One running copy: a second start brings the first one's window forward.
# singleInstance = true

# The application's main class.
mainClass = "com.example.Main"
executableType = 5          # 1 or 5: messages in message boxes (1 also needs
                            # javaw.exe); other values: on standard error

# Files unpacked into a fresh temporary directory at every start. Each .jar
# among them goes on the class path by itself (the .jar files first, then
# the .zip files, in the order listed here): they need no classPath item.
# Add your jar and its libraries here:
payload = [
    # "build/myapp.jar",
    # "build/lib/library.jar",
]

# More of the class path, after the payload: files and folders looked for
# beside the launcher at run time (not in the payload), or a path list from
# the environment. A required item that is missing stops the start with
# "File or directory ... not found".
classPath = [
    # { jar = "myapp.jar" },                     # a jar shipped beside the launcher
    # { directory = "lib", required = false },   # every .jar and .zip in lib\ beside it
    # { env = "MYAPP_CLASSPATH" },               # a path list from the environment
]

# Which Java may run it. Versions compare by number: "8", "1.8" and
# 1.8.0_392 agree, and a maximum of "21" admits 21.0.5.
minimumVersion = "11"
# maximumVersion = "21"

# Where to look for Java, in this order. A configuration without
# searchList gets this same list.
searchList = [
    { home = "jre" },           # a runtime shipped beside the launcher
    { registry = true },        # runtimes the Java installers registered
    { env = "JAVA_HOME" },
    { systemPath = true },      # java.exe in the directories of PATH
]
# productKind = "e"         # also look in QUARN_JAVA_HOME after the list

# Options for the VM. Users may add their own in a file beside the
# launcher, myapp.exe.vmoptions: one option a line, taken as written (no
# quoting, no comments). With userOptionsOverride they come after these
# and win (a user's -Xmx2g beats -Xmx512m); without it, before.
vmParameters = "-Xmx512m"
userOptionsOverride = true

# A runtime of the application's own, carried in the launcher: a runtime
# folder (jlink's output), a vendor's Windows .zip, or a .tar.gz, for the
# launcher's architecture. It is unpacked once per user and kept in
# %LOCALAPPDATA%; then no installed Java is searched for.
# runtime = "build/jre"

# Or a runtime users may download when none is found: make the archive
# with "quarn-pack runtime build/jre -o jre.tar.gz", which prints the two
# lines below. With the digest, the download is kept like a carried one.
# jreDownloadUrl = "https://downloads.example.com/runtime/jre.tar.gz"
# jreArchiveSize = 45000000
# jreArchiveSha256 = "..."
# keepRuntime = false       # unpack at every start instead of keeping it

# The launcher's icon in Explorer, the taskbar and its dialogs (.ico).
# icon = "myapp.ico"

# What the file's properties show.
# [version]
# fileVersion = "1.0.0"               # numbers only
# productVersion = "1.0.0-SNAPSHOT"   # any text
# productName = "My Application"
# companyName = "Example Ltd"
# fileDescription = "My Application"
# copyright = "Copyright 2026 Example Ltd"

# What the launcher asks of Windows.
# [manifest]
# executionLevel = "asInvoker"      # or highestAvailable, requireAdministrator
# dpiAwareness = "perMonitorV2"     # or unaware, system, perMonitor

# Texts of the messages and dialogs; 'docs/configuration.md' lists them.
# [texts]
# title = "My Application"
)";
