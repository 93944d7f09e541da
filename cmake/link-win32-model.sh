#!/bin/sh
# Runs a link command with the win32 thread model driver instead of the
# posix one, so the stub carries no thread library.
cmd="$1"; shift
case "$cmd" in
  *-w64-mingw32-g++-posix) cmd="${cmd%-posix}" ;;
esac
exec "$cmd" "$@"
