#!/bin/sh
# Extraction throughput: a launcher carrying one payload file of SIZE_MB
# (default 100) is started under Wine; it writes the file into its payload
# directory and ends (standard-error mode; its stand-in VM ends the process
# as it is created, so the search takes a moment). Printed beside a minimal
# program that only copies the same bytes out of the same file in 1 MiB
# pieces with a word-wide XOR (its Wine start included, like the
# launcher's), and beside `cp` of the same bytes into the same temporary
# directory.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${SIZE_MB:-100}
runs=${RUNS:-3}
work="$root/build/bench"
rm -rf "$work"
mkdir -p "$work"
export QUARN_WINEPREFIX="${QUARN_WINEPREFIX:-$root/build/wineprefix}"
temp=$(python3 -c "import sys; sys.path.insert(0, '$root/tests/e2e'); from quarn_harness import wine_temp_dir; print(wine_temp_dir())")

head -c $((size_mb * 1024 * 1024)) /dev/urandom > "$work/payload.bin"
standin="$root/dist/test-tools/standin"
mkdir -p "$work/jre/bin/client"
cp "$standin/java.exe" "$work/jre/bin/java.exe"
cp "$standin/jvm.dll" "$work/jre/bin/client/jvm.dll"
printf 'java version "1.8.0_392"\r\n' > "$work/jre/bin/standin-output.bin"
echo exit-on-create > "$work/jre/bin/client/jvm-behaviour.txt"
export BENCH_JAVA="Z:$(echo "$work/jre" | tr / '\\')"
printf 'executableType = 2\nsearchList = "EBENCH_JAVA"\nmainClass = "a.Main"\npayload = ["payload.bin"]\n' > "$work/bench.toml"
"$root/dist/quarn-pack" build "$work/bench.toml" -o "$work/bench.exe"
"$root/tests/harness/wine-run" cmd /c exit >/dev/null 2>&1   # warm the wineserver

now() { date +%s.%N; }
best_launcher=""; best_minimal=""; best_cp=""
bytes=$((size_mb * 1024 * 1024))
for i in $(seq "$runs"); do
    start=$(now)
    "$root/tests/harness/wine-run" "$work/bench.exe" >/dev/null 2>&1 || true
    end=$(now)
    t=$(echo "$end - $start" | bc)
    rm -rf "$temp"/qrn*.tmp_dir*
    [ -z "$best_launcher" ] || [ "$(echo "$t < $best_launcher" | bc)" = 1 ] && best_launcher=$t

    start=$(now)
    "$root/tests/harness/wine-run" "$root/dist/test-tools/bench-minimal-extract.exe" \
        "Z:$(echo "$work/bench.exe" | tr / '\\')" "$bytes" >/dev/null 2>&1
    end=$(now)
    t=$(echo "$end - $start" | bc)
    [ -z "$best_minimal" ] || [ "$(echo "$t < $best_minimal" | bc)" = 1 ] && best_minimal=$t

    start=$(now)
    cp "$work/payload.bin" "$temp/bench-copy.bin"
    sync -f "$temp" 2>/dev/null || true
    end=$(now)
    t=$(echo "$end - $start" | bc)
    rm -f "$temp/bench-copy.bin"
    [ -z "$best_cp" ] || [ "$(echo "$t < $best_cp" | bc)" = 1 ] && best_cp=$t
done
printf '%-28s %10s %10s\n' "payload $size_mb MB, best of $runs" "seconds" "MB/s"
printf '%-28s %10.3f %10.1f\n' "launcher (start + extract)" "$best_launcher" "$(echo "$size_mb / $best_launcher" | bc -l)"
printf '%-28s %10.3f %10.1f\n' "minimal program (baseline)" "$best_minimal" "$(echo "$size_mb / $best_minimal" | bc -l)"
printf '%-28s %10.3f %10.1f\n' "cp" "$best_cp" "$(echo "$size_mb / $best_cp" | bc -l)"
printf 'launcher / minimal program throughput: %.2f\n' "$(echo "$best_minimal / $best_launcher" | bc -l)"
