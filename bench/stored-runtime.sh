#!/bin/sh
# Start time of an application that carries its runtime (SIZE_MB of files,
# default 60), beside one that uses an installed Java: the carried runtime's
# first start (it unpacks into the user's runtime store), its later starts
# (from the store), the same launcher with keepRuntime = false (it unpacks
# at every start, as before the store), and a launcher that finds the same
# runtime installed. Each is timed from its start under Wine to
# JNI_CreateJavaVM (a stand-in VM that ends the process there).
#
# This machine is noisy: later starts and the installed Java are started
# in turn, pair by pair (PAIRS, default 11), and the figures are medians,
# the ratio the median of the pairs' ratios. Twice: for a runtime of 200
# files and for one of FILES (default 5000).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
pairs=${PAIRS:-11}
size_mb=${SIZE_MB:-60}
many_files=${FILES:-5000}
work="$root/build/bench-stored-runtime"
dist=${QUARN_DIST_DIR:-$root/dist}   # another build's dist/ compares its launchers
standin="$dist/test-tools/standin"
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
wine_run="$root/tests/harness/wine-run"
store=$(echo "$QUARN_WINEPREFIX"/drive_c/users/*/AppData/Local)/veltrano-labs/quarn/runtimes

ms() {  # wall time of one run of the command, in ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
best() {  # best wall time of $runs runs
    best_ms=""
    for i in $(seq "$runs"); do
        t=$(ms "$@")
        [ -z "$best_ms" ] || [ "$t" -lt "$best_ms" ] && best_ms=$t
    done
    echo "$best_ms"
}
median() {  # the median of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A runtime of $1 files in SIZE_MB, with the stand-in VM; the launchers
# that carry it and that find it installed.
make_runtime() {
    files=$1
    rm -rf "$work"
    home="$work/runtime/jdk-17-bench"
    mkdir -p "$home/bin/client" "$home/lib/parts"
    cp "$standin/java.exe" "$home/bin/java.exe"
    cp "$standin/jvm.dll" "$home/bin/client/jvm.dll"
    printf 'openjdk version "17.0.9" 2023-10-17\r\n' > "$home/bin/standin-output.bin"
    echo exit-on-create > "$home/bin/client/jvm-behaviour.txt"
    # Half random, half text-like: a runtime packs to about half its size.
    head -c $((size_mb * 512 * 1024)) /dev/urandom > "$home/lib/modules"
    python3 - "$home/lib/parts" "$files" "$((size_mb * 512 * 1024))" <<'PY'
import sys
folder, count, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
line = b"".join(b"%d\n" % n for n in range(1, 2000))
for i in range(count):
    size = total // count
    with open("%s/part%d.txt" % (folder, i), "wb") as part:
        part.write((line * (size // len(line) + 1))[:size])
PY
    head -c 200000 /dev/urandom > "$work/app.jar"
    common='executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
    printf "${common}runtime = \"runtime/jdk-17-bench\"\n" > "$work/kept.toml"
    printf "${common}runtime = \"runtime/jdk-17-bench\"\nkeepRuntime = false\n" > "$work/unkept.toml"
    printf "${common}searchList = \"EBENCH_JAVA\"\n" > "$work/installed.toml"
    for name in kept unkept installed; do
        "$dist/quarn-pack" build "$work/$name.toml" -o "$work/$name.exe" >/dev/null
    done
    archive_mb=$(( $(stat -c %s "$work/kept.exe") / 1048576 ))
    export BENCH_JAVA="Z:$(echo "$home" | tr / '\\')"
    key=$("$dist/quarn-pack" inspect --json "$work/kept.exe" |
          python3 -c "import json, sys; print(next(e['text'] for e in json.load(sys.stdin)['entries'] if e['id'] == 155)[:16])")
    rm -rf "${store:?}/$key"
    "$wine_run" "$work/installed.exe" >/dev/null 2>&1 || true   # warms the wineserver and the version cache
}

# Later starts and the installed Java in turn; medians and the median ratio.
alternate() {
    : >"$work/kept.ms"; : >"$work/installed.ms"; : >"$work/ratio"
    for i in $(seq "$pairs"); do
        k=$(ms "$wine_run" "$work/kept.exe")
        n=$(ms "$wine_run" "$work/installed.exe")
        echo "$k" >>"$work/kept.ms"
        echo "$n" >>"$work/installed.ms"
        echo "$k $n" | awk '{ printf "%.4f\n", $1 / $2 }' >>"$work/ratio"
    done
    kept_ms=$(median <"$work/kept.ms")
    installed_ms=$(median <"$work/installed.ms")
    ratio=$(median <"$work/ratio")
}

report() {
    printf '%-58s %8s\n' "start to JNI_CreateJavaVM, $size_mb MB runtime in $1 files ($archive_mb MB launcher)" "ms"
}

make_runtime 200
first_ms=$(ms "$wine_run" "$work/kept.exe")
alternate
unkept_ms=$(best "$wine_run" "$work/unkept.exe")
report 200
printf '%-58s %8d\n' "carried runtime, first start (into the store)" "$first_ms"
printf '%-58s %8d\n' "carried runtime, later starts (median of $pairs)" "$kept_ms"
printf '%-58s %8d\n' "carried runtime, keepRuntime = false (best of $runs)" "$unkept_ms"
printf '%-58s %8d\n' "installed Java (median of $pairs, in turn with later starts)" "$installed_ms"
printf '%-58s %8.2f\n' "ratio later starts / installed Java (median of $pairs pairs)" "$ratio"
rm -rf "${store:?}/$key"

make_runtime "$many_files"
ms "$wine_run" "$work/kept.exe" >/dev/null
alternate
report "$many_files"
printf '%-58s %8d\n' "carried runtime, later starts (median of $pairs)" "$kept_ms"
printf '%-58s %8d\n' "installed Java (median of $pairs, in turn with later starts)" "$installed_ms"
printf '%-58s %8.2f\n' "ratio later starts / installed Java (median of $pairs pairs)" "$ratio"
rm -rf "${store:?}/$key"
