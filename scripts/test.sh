#!/bin/sh
# Builds everything and runs every test: the generator's tests on the host,
# the stub's unit tests and the end-to-end tests under Wine.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
export QUARN_WINEPREFIX="$root/build/wineprefix"
export QUARN_WINEPREFIX64="$root/build/wineprefix64"
status=0
ctest --test-dir "$root/build" --output-on-failure -j 2 "$@" || status=$?
WINEPREFIX="$QUARN_WINEPREFIX" wineserver -k 2>/dev/null || true
WINEPREFIX="$QUARN_WINEPREFIX64" wineserver -k 2>/dev/null || true
exit $status
