#!/bin/sh
# Warm start (version from the registry cache) beside a cold one (the
# candidate's `java -version` run as a child) for one stand-in VM.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build/bench-vm"
rm -rf "$work"
mkdir -p "$work/jre/bin/client"
standin="$root/dist/test-tools/standin"
cp "$standin/java.exe" "$work/jre/bin/java.exe"
cp "$standin/jvm.dll" "$work/jre/bin/client/jvm.dll"
printf 'java version "1.8.0_392"\r\nJava(TM) SE Runtime Environment\r\n' > "$work/jre/bin/standin-output.bin"
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
"$root/tests/harness/wine-run" "$root/dist/test-tools/bench-validation.exe" "Z:$(echo "$work/jre/bin/java.exe" | tr / '\\')" "${RUNS:-20}"
