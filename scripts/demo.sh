#!/bin/sh
# Builds everything, packs the example Java application into a launcher
# with quarn-pack and runs that launcher under Wine, showing what a user
# would see: the 64-bit launcher, or with `demo.sh x86` the 32-bit one.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
architecture="${1:-x64}"
case "$architecture" in
  x86) tools="$root/dist/test-tools" ;;
  x64) tools="$root/dist/test-tools-x64"; export QUARN_FLAVOUR=x64 ;;
  *) echo "usage: $0 [x86|x64]" >&2; exit 2 ;;
esac
"$root/scripts/build.sh"

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/classes"
javac -d "$demo/classes" "$root/examples/hello/src/demo/Hello.java"
jar --create --file "$demo/hello.jar" --main-class demo.Hello -C "$demo/classes" .
cp "$root/examples/hello/quarn.toml" "$demo/quarn.toml"
"$root/dist/quarn-pack" build "$demo/quarn.toml" -o "$demo/hello-setup.exe" --architecture "$architecture"
echo "== quarn-pack inspect (summary)"
"$root/dist/quarn-pack" inspect "$demo/hello-setup.exe" | grep -E '^(file|configuration|payload|  hello)'

# No Windows Java runtime exists here: a stand-in runtime (a java.exe that
# reports a version and a jvm.dll that runs the program on the host's Java)
# takes its place, found through QUARN_JAVA_HOME like an installed one.
standin="$tools/standin"
mkdir -p "$demo/jre/bin/client"
cp "$standin/java.exe" "$demo/jre/bin/java.exe"
cp "$standin/jvm.dll" "$demo/jre/bin/client/jvm.dll"
printf 'openjdk version "17.0.9" 2023-10-17\r\n' > "$demo/jre/bin/standin-output.bin"
echo real-java > "$demo/jre/bin/client/jvm-behaviour.txt"
java_home="Z:$(echo "$demo/jre" | tr / '\\')"

echo "== running $demo/hello-setup.exe under Wine"
python3 "$root/scripts/show-run.py" --env "QUARN_JAVA_HOME=$java_home" "$demo/hello-setup.exe" first second
