#!/bin/sh
# Builds everything, packs the example Java application into a launcher
# with quarn-pack and runs that launcher under Wine, showing what a user
# would see.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/classes"
javac -d "$demo/classes" "$root/examples/hello/src/demo/Hello.java"
jar --create --file "$demo/hello.jar" --main-class demo.Hello -C "$demo/classes" .
cp "$root/examples/hello/quarn.toml" "$demo/quarn.toml"
"$root/dist/quarn-pack" build "$demo/quarn.toml" -o "$demo/hello-setup.exe"
echo "== quarn-pack inspect (summary)"
"$root/dist/quarn-pack" inspect "$demo/hello-setup.exe" | grep -E '^(file|configuration|payload|  hello)'
echo "== running $demo/hello-setup.exe under Wine"
python3 "$root/scripts/show-run.py" "$demo/hello-setup.exe"
