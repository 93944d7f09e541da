#!/bin/sh
# Installs the Maven plugin io.quarn:quarn-maven-plugin, with the
# quarn-pack and stubs of dist/, into the local Maven repository
# (~/.m2/repository, or the one -Dmaven.repo.local=DIR names), so that any
# project on this machine can name it. Builds dist/ first when it is not
# there. Further arguments go to Maven.
#
# Where Debian's Maven repository is installed (/usr/share/maven-repo),
# Maven takes what the build needs from there through maven/settings.xml,
# without the network; QUARN_MAVEN_SETTINGS names other settings, and an
# empty QUARN_MAVEN_SETTINGS uses Maven's own.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
for file in quarn-pack-linux-x64 quarn-pack.exe quarn-stub.exe quarn-stub64.exe quarn-stub-console.exe \
            quarn-stub64-console.exe; do
    if [ ! -f "$root/dist/$file" ]; then
        "$root/scripts/install-deps.sh"
        cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$root/build" -j "$(nproc)"
        break
    fi
done
if [ -z "${QUARN_MAVEN_SETTINGS+set}" ] && [ -d /usr/share/maven-repo ]; then
    QUARN_MAVEN_SETTINGS="$root/maven/settings.xml"
fi
mvn -B -q -Dstyle.color=never ${QUARN_MAVEN_SETTINGS:+-s "$QUARN_MAVEN_SETTINGS"} \
    -f "$root/maven/quarn-maven-plugin/pom.xml" -Dquarn.dist="$root/dist" "$@" install
echo "installed io.quarn:quarn-maven-plugin into the local Maven repository"
