#!/bin/sh
# Takes pictures of the launcher's dialogs as a user sees them: real
# windows drawn by Wine's X11 driver on a virtual screen (Xvfb), in a Wine
# prefix of their own. The pictures land in docs/images/.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v import >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get install -y -qq --no-install-recommends xvfb imagemagick >/dev/null
fi

work="$root/build/screenshots"
images="$root/docs/images"
rm -rf "$work"
mkdir -p "$work" "$images"

export WINEPREFIX="$root/build/wineprefix-x11"
export WINEDEBUG=-all
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
display=:77
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY="$display"
sleep 1
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wineserver -w

# The launchers: the example application's settings with the texts of
# each picture.
python3 "$root/scripts/screenshot-launchers.py" "$root/dist" "$work"

# Runs one launcher on a Wine desktop of 640x360 and takes the picture
# after the given number of seconds.
shoot() {
    name=$1 seconds=$2 launcher=$3
    shift 3
    env "$@" wine explorer /desktop=quarn,640x360 "$launcher" >/dev/null 2>&1 &
    program=$!
    sleep "$seconds"
    import -display "$display" -window root -crop 640x360+0+0 +repage "$images/$name.png"
    wineserver -k 2>/dev/null || true
    wait $program 2>/dev/null || true
    echo "docs/images/$name.png"
}

java_home="Z:$(echo "$work/jre" | tr / '\\')"
shoot progress-dialog 4 "$work/progress.exe" QUARN_JAVA_HOME="$java_home"
shoot choice-download 4 "$work/choice-download.exe"
shoot choice-locate 4 "$work/choice-locate.exe"
shoot choice-translated 4 "$work/choice-translated.exe"
shoot progress-branded 4 "$work/branded.exe" QUARN_JAVA_HOME="$java_home"
shoot vm-not-started 5 "$work/vm-not-started.exe" QUARN_JAVA_HOME="Z:$(echo "$work/jre-refuses" | tr / '\\')"
shoot main-exception 5 "$work/main-exception.exe" QUARN_JAVA_HOME="Z:$(echo "$work/jre-throws" | tr / '\\')"
