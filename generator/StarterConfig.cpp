#include "StarterConfig.h"

const char* const kStarterConfig = R"(# quarn-pack configuration. Build the launcher with
#     quarn-pack build quarn.toml
# Paths are relative to this file.

# The launcher to write, and the name the default messages use.
output = "myapp.exe"
applicationName = "My Application"

# The application: its main class and class path. Items are tables or the
# short letter form ("A1lib/app.jar"); relative paths are taken from the
# launcher's directory at run time.
mainClass = "com.example.Main"
classPath = [
    { jar = "myapp.jar" },                       # required unless required = false
    # { directory = "lib", required = false },   # every .jar and .zip in it
    # { env = "MYAPP_CLASSPATH" },              # a path list from the environment
]
executableType = 5          # 5: a program whose end ends the launcher

# Files unpacked into a fresh temporary directory before the start; the
# launcher's own directory is where the class path looks.
payload = [
    # "build/myapp.jar",
]

# Which Java runtimes may run it, and where to look for one.
minimumVersion = "11"
# maximumVersion = "21.9"
searchList = [
    { home = "jre" },           # a runtime shipped beside the launcher
    { registry = true },        # runtimes installed on the system
    { env = "JAVA_HOME" },
]
vmParameters = "-Xmx512m"

# A runtime users may download when none is found (a .tar.gz).
# jreDownloadUrl = "https://downloads.example.com/runtime/jre.tar.gz"
# jreArchiveSize = 45000000
# jreArchiveSha256 = "..."

# The launcher's icon in Explorer, the taskbar and its dialogs.
# icon = "myapp.ico"

# What the file's properties show.
# [version]
# fileVersion = "1.0.0"
# productName = "My Application"
# companyName = "Example Ltd"
# fileDescription = "My Application"
# copyright = "Copyright 2026 Example Ltd"

# What the launcher asks of Windows.
# [manifest]
# executionLevel = "asInvoker"      # or highestAvailable, requireAdministrator
# dpiAwareness = "perMonitorV2"     # or unaware, system, perMonitor

[texts]
title = "My Application"
)";
