#!/bin/sh
# quarn-pack's peak memory and time with a large payload: SIZE_MB (default
# 1024) of payload in four files, built into a launcher, beside `cat` of
# the same files into one; and a runtime archive made from a folder of
# RUNTIME_MB (default 256, half random, half text) beside `tar -czf` of the
# same folder (gzip's default level, the archive's). Peak memory is the
# maximum resident set that /usr/bin/time -v reports; times are the best
# of RUNS (default 3), the programs taking turns.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
size_mb=${SIZE_MB:-1024}
runtime_mb=${RUNTIME_MB:-256}
work="$root/build/bench-pack-memory"
pack="$root/dist/quarn-pack"
rm -rf "$work"
mkdir -p "$work/runtime/jdk-bench/bin" "$work/runtime/jdk-bench/lib"
for i in 1 2 3 4; do
    head -c $((size_mb * 1048576 / 4)) /dev/urandom > "$work/part$i.jar"
done
cp "$root/dist/test-tools/standin/java.exe" "$work/runtime/jdk-bench/bin/java.exe"
head -c $((runtime_mb * 524288)) /dev/urandom > "$work/runtime/jdk-bench/lib/modules"
python3 - "$work/runtime/jdk-bench/lib" "$((runtime_mb * 524288))" <<'PY'
import sys
folder, total = sys.argv[1], int(sys.argv[2])
line = b"".join(b"%d\n" % n for n in range(1, 2000))
for i in range(100):
    with open("%s/part%d.txt" % (folder, i), "wb") as part:
        part.write((line * (total // 100 // len(line) + 1))[:total // 100])
PY
printf 'mainClass = "a.Main"\npayload = ["part1.jar", "part2.jar", "part3.jar", "part4.jar"]\n' > "$work/big.toml"

# Seconds and peak MB of one run: "SECONDS MB".
measure() {
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
                /Maximum resident set size/ { kb = $2 }
                END { printf "%.2f %d\n", s, kb / 1024 }' "$work/time.txt"
}
best() {  # the fastest of the runs in $1, with the largest memory seen
    sort -n "$1" | awk 'NR == 1 { s = $1 } { if ($2 > m) m = $2 } END { printf "%s %s\n", s, m }'
}
: >"$work/build.runs"; : >"$work/cat.runs"; : >"$work/runtime.runs"; : >"$work/tar.runs"
for i in $(seq "$runs"); do
    measure "$pack" build "$work/big.toml" -o "$work/big.exe" >>"$work/build.runs"
    measure sh -c "cat '$work'/part*.jar > '$work/cat.out'" >>"$work/cat.runs"
    measure "$pack" runtime "$work/runtime/jdk-bench" -o "$work/runtime.tar.gz" >>"$work/runtime.runs"
    measure tar -czf "$work/tar.tar.gz" -C "$work/runtime" jdk-bench >>"$work/tar.runs"
done
printf '%-52s %9s %9s\n' "best of $runs" "seconds" "peak MB"
printf '%-52s %9s %9s\n' "quarn-pack build, $size_mb MB payload" $(best "$work/build.runs")
printf '%-52s %9s %9s\n' "cat of the same files (baseline)" $(best "$work/cat.runs")
printf '%-52s %9s %9s\n' "quarn-pack runtime, $runtime_mb MB folder" $(best "$work/runtime.runs")
printf '%-52s %9s %9s\n' "tar -czf of the same folder (baseline)" $(best "$work/tar.runs")
rm -rf "$work"
