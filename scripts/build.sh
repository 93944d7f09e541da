#!/bin/sh
# Builds everything (stub, generator, test programs) into dist/, and the
# Maven plugin into the local Maven repository build/m2.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)"

# The plugin carries what dist/ now holds. Debian's Maven repository stands
# in for the network (maven/settings.xml); building the sample once brings
# what it needs into build/m2, so that the tests build it offline.
QUARN_MAVEN_SETTINGS="$root/maven/settings.xml" "$root/scripts/install-maven-plugin.sh" \
    -Dmaven.repo.local="$root/build/m2" >/dev/null
mvn -B -q -Dstyle.color=never -s "$root/maven/settings.xml" -Dmaven.repo.local="$root/build/m2" \
    -f "$root/examples/maven/pom.xml" package
