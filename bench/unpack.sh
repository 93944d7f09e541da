#!/bin/sh
# Unpacking throughput: a runtime-sized archive (the host's JDK, packed with
# GNU tar: well over 150 MB of tar in hundreds of files) unpacked by the
# launcher's unpacker under Wine and by GNU `tar -xzf`, into the same
# temporary directory, best of RUNS (default 3). The launcher's figure
# includes Wine's process start.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
jdk=${JDK_DIR:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
temp=$(python3 -c "import sys; sys.path.insert(0, '$root/tests/e2e'); from quarn_harness import wine_temp_dir; print(wine_temp_dir())")
work="$temp/bench-unpack"
archive="$root/build/bench-unpack.tar.gz"
[ -f "$archive" ] || tar -czf "$archive" -C "$(dirname "$jdk")" "$(basename "$jdk")"
tar_mb=$(gzip -l "$archive" | awk 'NR==2 { printf "%d", $2 / 1048576 }')
"$root/tests/harness/wine-run" cmd /c exit >/dev/null 2>&1

now() { date +%s.%N; }
best_launcher=""; best_tar=""
for i in $(seq "$runs"); do
    rm -rf "$work"; mkdir -p "$work"; cp "$archive" "$work/jre.tar.gz"; sync
    start=$(now)
    "$root/tests/harness/wine-run" "$root/dist/test-tools/bench-unpack.exe" "Z:$(echo "$work" | tr / '\\')" \
        >/dev/null 2>&1 || true
    end=$(now)
    t=$(echo "$end - $start" | bc)
    [ -z "$best_launcher" ] || [ "$(echo "$t < $best_launcher" | bc)" = 1 ] && best_launcher=$t
    launcher_files=$(find "$work/jre" -type f | wc -l)

    rm -rf "$work"; mkdir -p "$work/jre"; sync
    start=$(now)
    tar -xzf "$archive" -C "$work/jre"
    end=$(now)
    t=$(echo "$end - $start" | bc)
    [ -z "$best_tar" ] || [ "$(echo "$t < $best_tar" | bc)" = 1 ] && best_tar=$t
    tar_files=$(find "$work/jre" -type f | wc -l)
done
rm -rf "$work"
printf '%-36s %10s %10s %8s\n' "unpack $tar_mb MB of tar, best of $runs" "seconds" "MB/s" "files"
printf '%-36s %10.3f %10.1f %8d\n' "launcher (under Wine)" "$best_launcher" "$(echo "$tar_mb / $best_launcher" | bc -l)" "$launcher_files"
printf '%-36s %10.3f %10.1f %8d\n' "tar -xzf (baseline)" "$best_tar" "$(echo "$tar_mb / $best_tar" | bc -l)" "$tar_files"
printf 'launcher / tar throughput: %.2f\n' "$(echo "$best_tar / $best_launcher" | bc -l)"
