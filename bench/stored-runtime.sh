#!/bin/sh
# Start time of an application that carries its runtime (SIZE_MB of files,
# default 60), beside one that uses an installed Java: the carried runtime's
# first start (it unpacks into the user's runtime store), its later starts
# (from the store), the same launcher with keepRuntime = false (it unpacks
# at every start, as before the store), and a launcher that finds the same
# runtime installed. Each is timed from its start under Wine to
# JNI_CreateJavaVM (a stand-in VM that ends the process there); best of
# RUNS (default 5).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
size_mb=${SIZE_MB:-60}
work="$root/build/bench-stored-runtime"
rm -rf "$work"
home="$work/runtime/jdk-17-bench"
mkdir -p "$home/bin/client" "$home/lib"
standin="$root/dist/test-tools/standin"
cp "$standin/java.exe" "$home/bin/java.exe"
cp "$standin/jvm.dll" "$home/bin/client/jvm.dll"
printf 'openjdk version "17.0.9" 2023-10-17\r\n' > "$home/bin/standin-output.bin"
echo exit-on-create > "$home/bin/client/jvm-behaviour.txt"
# Half random, half text-like: a runtime packs to about half its size.
head -c $((size_mb * 512 * 1024)) /dev/urandom > "$home/lib/modules"
for i in $(seq 200); do seq 1 $((size_mb * 2600 / 200)) > "$home/lib/part$i.txt"; done
head -c 200000 /dev/urandom > "$work/app.jar"
common='executableType = 2\nmainClass = "a.Main"\npayload = ["app.jar"]\n'
printf "${common}runtime = \"runtime/jdk-17-bench\"\n" > "$work/kept.toml"
printf "${common}runtime = \"runtime/jdk-17-bench\"\nkeepRuntime = false\n" > "$work/unkept.toml"
printf "${common}searchList = \"EBENCH_JAVA\"\n" > "$work/installed.toml"
for name in kept unkept installed; do
    "$root/dist/quarn-pack" build "$work/$name.toml" -o "$work/$name.exe" >/dev/null
done
archive_mb=$(( $(stat -c %s "$work/kept.exe") / 1048576 ))

export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
export BENCH_JAVA="Z:$(echo "$home" | tr / '\\')"
wine_run="$root/tests/harness/wine-run"
store=$(echo "$QUARN_WINEPREFIX"/drive_c/users/*/AppData/Local)/veltrano-labs/quarn/runtimes
key=$("$root/dist/quarn-pack" inspect --json "$work/kept.exe" |
      python3 -c "import json, sys; print(next(e['text'] for e in json.load(sys.stdin)['entries'] if e['id'] == 155)[:16])")
rm -rf "${store:?}/$key"
"$wine_run" "$work/installed.exe" >/dev/null 2>&1 || true   # warms the wineserver and the version cache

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
first_ms=$(ms "$wine_run" "$work/kept.exe")
kept_ms=$(best "$wine_run" "$work/kept.exe")
unkept_ms=$(best "$wine_run" "$work/unkept.exe")
installed_ms=$(best "$wine_run" "$work/installed.exe")
rm -rf "${store:?}/$key"
printf '%-52s %8s\n' "start to JNI_CreateJavaVM, $size_mb MB runtime ($archive_mb MB launcher)" "ms"
printf '%-52s %8d\n' "carried runtime, first start (into the store)" "$first_ms"
printf '%-52s %8d\n' "carried runtime, later starts (best of $runs)" "$kept_ms"
printf '%-52s %8d\n' "carried runtime, keepRuntime = false (best of $runs)" "$unkept_ms"
printf '%-52s %8d\n' "installed Java (best of $runs)" "$installed_ms"
