#!/bin/sh
# Builds the tar reader, the gzip reader, the configuration-block decoder,
# the version comparison, the runtime store's list reader and the download
# mark (with the lower-casing of double-byte paths) with clang's libFuzzer and sanitizers on the host and runs
# each for SECONDS (default 600), all at once. Findings land in build/fuzz/<target>/ as crash-*
# files; each one belongs in a test once it is fixed. Not part of the test
# command.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || [ ! -f /usr/include/zlib.h ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev zlib1g-dev >/dev/null
fi
out="$root/build/fuzz"
mkdir -p "$out"
flags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root"
clang++ $flags "$root/tests/fuzz/FuzzTarReader.cpp" "$root/common/TarReader.cpp" "$root/common/PathText.cpp" \
    -o "$out/fuzz-tar"
clang++ $flags "$root/tests/fuzz/FuzzInflate.cpp" "$root/common/Inflate.cpp" "$root/common/Checksums.cpp" \
    -lz -o "$out/fuzz-inflate"
clang++ $flags "$root/tests/fuzz/FuzzConfigBlock.cpp" "$root/common/ConfigFormat.cpp" "$root/common/ConfigStore.cpp" \
    -o "$out/fuzz-config"
clang++ $flags "$root/tests/fuzz/FuzzVersionText.cpp" "$root/common/VersionText.cpp" "$root/common/MessageText.cpp" \
    -o "$out/fuzz-version"
clang++ $flags "$root/tests/fuzz/FuzzStoreText.cpp" "$root/common/StoreText.cpp" -o "$out/fuzz-store"
clang++ $flags "$root/tests/fuzz/FuzzZoneMark.cpp" "$root/common/ZoneMark.cpp" "$root/common/PathText.cpp" \
    -o "$out/fuzz-mark"
for target in tar inflate config version store mark; do
    mkdir -p "$out/$target/corpus"
done
# The tar fuzzer starts from the shared corpus of real archives.
corpus="$root/../shared/testdata/tar-corpus"
[ -d "$corpus" ] && cp "$corpus"/*.tar "$out/tar/corpus/" 2>/dev/null || true
# The gzip fuzzer starts from those archives compressed.
for archive in "$out/tar/corpus"/*.tar; do
    [ -f "$archive" ] && gzip -c "$archive" >"$out/inflate/corpus/$(basename "$archive").gz"
done
for target in tar inflate config version store mark; do
    (cd "$out/$target" && "$out/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 corpus \
        >"$out/$target.log" 2>&1; echo "exit $?" >>"$out/$target.log") &
done
wait
for target in tar inflate config version store mark; do
    echo "== $target"
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb|^exit|ERROR|SUMMARY" "$out/$target.log" || true
    ls "$out/$target"/crash-* 2>/dev/null || echo "no findings"
done
