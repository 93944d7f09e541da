#!/bin/sh
# Where the stubs' bytes go: each flavour's size against its 120 KiB
# budget, its sections, and the largest objects, from the link maps the
# build writes beside the stubs. TOP=n shows more objects.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
exec python3 "$root/bench/stub_size.py" "$root/build/windows/quarn-stub.exe" "$root/build/windows64/quarn-stub64.exe"
