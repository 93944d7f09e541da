#!/bin/sh
# Runs a launcher under Wine as a user would start it, before you have a
# Windows machine to try it on:
#
#     scripts/try.sh LAUNCHER.exe [ARGUMENT...]
#
# No Windows Java runtime exists here, so a stand-in takes its place: a
# java.exe that reports Java 17 and a jvm.dll that runs the program on this
# machine's own Java with the class path, options and arguments the
# launcher built. It is registered in the Wine registry the way a Java
# installer registers a runtime, and the launcher finds it as it would an
# installed Java. The flavour (x86 or x64) is read from the launcher. The
# script prints the dialogs and messages the user saw, what the program
# printed and the exit code.
#
# The Wine prefix and the stand-in live in $QUARN_TRY_HOME (default
# ~/.cache/quarn-try), outside the source tree; builds dist/ first when it
# is not there.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 LAUNCHER.exe [ARGUMENT...]" >&2
    exit 2
fi
launcher=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
[ -x "$root/dist/quarn-pack" ] && [ -d "$root/dist/test-tools-x64/standin" ] || "$root/scripts/build.sh"
architecture=$("$root/dist/quarn-pack" inspect --json "$launcher" |
               python3 -c 'import json, sys; print(json.load(sys.stdin)["architecture"])')
home="${QUARN_TRY_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/quarn-try}"
mkdir -p "$home"
if [ "$architecture" = x64 ]; then
    tools="$root/dist/test-tools-x64"
    export QUARN_FLAVOUR=x64 QUARN_WINEARCH=win64 QUARN_WINEPREFIX64="$home/wineprefix64"
    view=/reg:64
else
    tools="$root/dist/test-tools"
    export QUARN_FLAVOUR=x86 QUARN_WINEARCH=win32 QUARN_WINEPREFIX="$home/wineprefix"
    view=
fi

jre="$home/jre-$architecture"
rm -rf "$jre"
mkdir -p "$jre/bin/server"
cp "$tools/standin/java.exe" "$jre/bin/java.exe"
cp "$tools/standin/java.exe" "$jre/bin/javaw.exe"
cp "$tools/standin/jvm.dll" "$jre/bin/server/jvm.dll"
printf 'openjdk version "17.0.9" 2023-10-17\r\n' > "$jre/bin/standin-output.bin"
echo real-java > "$jre/bin/server/jvm-behaviour.txt"
java_home="Z:$(echo "$jre" | tr / '\\')"
key='HKLM\SOFTWARE\JavaSoft\JDK'
"$root/tests/harness/wine-run" reg add "$key\\17.0.9" /v JavaHome /d "$java_home" /f $view >/dev/null
"$root/tests/harness/wine-run" reg add "$key" /v CurrentVersion /d 17.0.9 /f $view >/dev/null

echo "== $launcher ($architecture) under Wine, with a stand-in Java 17 registered as installed"
QUARN_WORK_DIR="$home/work" python3 "$root/scripts/show-run.py" "$launcher" "$@"
