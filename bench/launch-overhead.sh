#!/bin/sh
# Launch overhead: a launcher started under Wine up to the moment it calls
# JNI_CreateJavaVM (version cache warm, one payload jar, a stand-in VM whose
# JNI_CreateJavaVM ends the process), beside a minimal program that only
# loads the same jvm.dll and calls it. Both include Wine's process start.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-10}
work="$root/build/bench-launch"
rm -rf "$work"
mkdir -p "$work/jre/bin/client"
standin="$root/dist/test-tools/standin"
cp "$standin/java.exe" "$work/jre/bin/java.exe"
cp "$standin/jvm.dll" "$work/jre/bin/client/jvm.dll"
printf 'java version "1.8.0_392"\r\n' > "$work/jre/bin/standin-output.bin"
echo exit-on-create > "$work/jre/bin/client/jvm-behaviour.txt"
head -c 200000 /dev/urandom > "$work/app.jar"
printf 'executableType = 2\nsearchList = "EBENCH_JAVA"\nmainClass = "a.Main"\npayload = ["app.jar"]\n' > "$work/bench.toml"
"$root/dist/quarn-pack" build "$work/bench.toml" -o "$work/bench.exe"
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
export BENCH_JAVA="Z:$(echo "$work/jre" | tr / '\\')"
wine_run="$root/tests/harness/wine-run"
dll="Z:$(echo "$work/jre/bin/client/jvm.dll" | tr / '\\')"
"$wine_run" "$work/bench.exe"                 # warms the version cache
temp=$(python3 -c "import sys; sys.path.insert(0, '$root/tests/e2e'); from quarn_harness import wine_temp_dir; print(wine_temp_dir())")

best() {  # best wall time of $runs runs of the command, in ms
    best_ms=""
    for i in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ] && best_ms=$ms
    done
    echo "$best_ms"
}
launcher_ms=$(best "$wine_run" "$work/bench.exe")
minimal_ms=$(best "$wine_run" "$root/dist/test-tools/bench-minimal-jni.exe" "$dll")
rm -rf "$temp"/qrn*.tmp_dir*
printf '%-46s %8s\n' "start to JNI_CreateJavaVM, best of $runs" "ms"
printf '%-46s %8d\n' "launcher (payload, warm cache, search, options)" "$launcher_ms"
printf '%-46s %8d\n' "minimal program (LoadLibrary + call)" "$minimal_ms"
