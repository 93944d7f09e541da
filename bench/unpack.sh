#!/bin/sh
# Unpacking throughput: a runtime-sized archive (the host's JDK, packed with
# GNU tar: well over 150 MB of tar in hundreds of files) unpacked by the
# launcher's unpacker under Wine and by GNU `tar -xzf`, into the same
# temporary directory, RUNS times (default 5), the two taking turns; best
# and median of each. The launcher's figure includes Wine's process start;
# it ends, as tar's does, when the files are written (a launcher deletes the
# archive and selects the VM after that).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
jdk=${JDK_DIR:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
temp=$(python3 -c "import sys; sys.path.insert(0, '$root/tests/e2e'); from quarn_harness import wine_temp_dir; print(wine_temp_dir())")
work="$temp/bench-unpack"
archive="$root/build/bench-unpack.tar.gz"
[ -f "$archive" ] || tar -czf "$archive" -C "$(dirname "$jdk")" "$(basename "$jdk")"
tar_mb=$(gzip -l "$archive" | awk 'NR==2 { printf "%d", $2 / 1048576 }')
"$root/tests/harness/wine-run" cmd /c exit >/dev/null 2>&1

now() { date +%s.%N; }
: >"$root/build/bench-unpack.launcher"; : >"$root/build/bench-unpack.tar"
for i in $(seq "$runs"); do
    rm -rf "$work"; mkdir -p "$work"; cp "$archive" "$work/jre.tar.gz"; sync
    start=$(now)
    "$root/tests/harness/wine-run" "$root/dist/test-tools/bench-unpack.exe" "Z:$(echo "$work" | tr / '\\')" \
        >/dev/null 2>&1 || true
    end=$(now)
    echo "$end - $start" | bc >>"$root/build/bench-unpack.launcher"
    launcher_files=$(find "$work/jre" -type f | wc -l)

    rm -rf "$work"; mkdir -p "$work/jre"; sync
    start=$(now)
    tar -xzf "$archive" -C "$work/jre"
    end=$(now)
    echo "$end - $start" | bc >>"$root/build/bench-unpack.tar"
    tar_files=$(find "$work/jre" -type f | wc -l)
done
rm -rf "$work"
best() { sort -g "$1" | head -1; }
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-36s %10s %10s %10s %8s\n' "unpack $tar_mb MB of tar, $runs runs" "best s" "median s" "best MB/s" "files"
printf '%-36s %10.3f %10.3f %10.1f %8d\n' "launcher (under Wine)" "$(best "$root/build/bench-unpack.launcher")" \
    "$(median "$root/build/bench-unpack.launcher")" "$(echo "$tar_mb / $(best "$root/build/bench-unpack.launcher")" | bc -l)" \
    "$launcher_files"
printf '%-36s %10.3f %10.3f %10.1f %8d\n' "tar -xzf (baseline)" "$(best "$root/build/bench-unpack.tar")" \
    "$(median "$root/build/bench-unpack.tar")" "$(echo "$tar_mb / $(best "$root/build/bench-unpack.tar")" | bc -l)" \
    "$tar_files"
printf 'launcher / tar throughput: best %.2f, median %.2f\n' \
    "$(echo "$(best "$root/build/bench-unpack.tar") / $(best "$root/build/bench-unpack.launcher")" | bc -l)" \
    "$(echo "$(median "$root/build/bench-unpack.tar") / $(median "$root/build/bench-unpack.launcher")" | bc -l)"
paste "$root/build/bench-unpack.launcher" "$root/build/bench-unpack.tar" |
    awk '{ printf "run %d: launcher %.3f s, tar %.3f s, %.2fx\n", NR, $1, $2, $2 / $1 }'
