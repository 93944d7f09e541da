#!/bin/sh
# Download throughput of the launcher beside curl (see bench/download.py).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
exec python3 "$root/bench/download.py"
