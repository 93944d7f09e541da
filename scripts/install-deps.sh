#!/bin/sh
# Installs the Debian packages the build and the tests need. Safe to re-run.
set -e
need=""
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need=1
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need=1
command -v wine >/dev/null 2>&1 || need=1
[ -x /usr/lib/wine/wine64 ] || need=1
command -v wrestool >/dev/null 2>&1 || need=1
command -v osslsigncode >/dev/null 2>&1 || need=1
[ -d /usr/lib/gcc/x86_64-linux-gnu/12/32 ] || need=1
command -v openssl >/dev/null 2>&1 || need=1
[ -f /usr/i686-w64-mingw32/lib/libz.a ] || need=1
[ -f /usr/include/zlib.h ] || need=1
[ -f /usr/include/toml++/toml.h ] || need=1
[ -d /usr/src/googletest ] || need=1
[ -f /usr/lib/x86_64-linux-gnu/libgtest.a ] || need=1
[ -f /usr/include/nlohmann/json.hpp ] || need=1
command -v cmake >/dev/null 2>&1 || need=1
command -v javac >/dev/null 2>&1 || need=1
command -v pkg-config >/dev/null 2>&1 || need=1
command -v bc >/dev/null 2>&1 || need=1
command -v mvn >/dev/null 2>&1 || need=1
# The Japanese locale's sources, from which the tests of code page 932
# compile a locale of their own.
[ -f /usr/share/i18n/locales/ja_JP ] || need=1
# The Maven plugin and its sample build from Debian's own Maven repository.
for artifact in plugin-tools/maven-plugin-annotations/3.7.1 plugins/maven-plugin-plugin/3.7.1 \
        plugins/maven-compiler-plugin/3.10.1 plugins/maven-jar-plugin/3.3.0 plugins/maven-resources-plugin/3.3.0 \
        plugins/maven-install-plugin/3.1.0 plugins/maven-surefire-plugin/2.22.3 maven-core/3.8.7; do
    [ -d "/usr/share/maven-repo/org/apache/maven/$artifact" ] || need=1
done
[ -d /usr/share/maven-repo/org/apache/commons/commons-lang3/3.12.0 ] || need=1
[ -z "$need" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    cmake make g++ g++-multilib g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev zlib1g-dev \
    wine wine32:i386 wine64 googletest libgtest-dev libtomlplusplus-dev icoutils osslsigncode openssl \
    default-jdk-headless python3 nlohmann-json3-dev pkg-config bc locales time \
    maven libmaven-plugin-tools-java libmaven-compiler-plugin-java libmaven-jar-plugin-java \
    libmaven-resources-plugin-java libmaven-install-plugin-java libsurefire-java libcommons-lang3-java >/dev/null
