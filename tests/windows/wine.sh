#!/bin/sh
# Runs a Windows program under wine, in a prefix of the source tree's build
# directory unless WINEPREFIX names another; the first run creates it.
# The wine server and the prefix's services are started apart, by one
# caller at a time, and kept for a minute after the last program: started
# by wine itself, they would inherit the program's standard output, and
# whoever reads that to its end, ctest for one, would wait for them to exit.
# Usage: wine.sh PROGRAM.exe [ARGUMENT...]
: "${WINEPREFIX:=$(cd "$(dirname "$0")/../.." && pwd)/build/wine}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
mkdir -p "$WINEPREFIX" || exit 1
{
  flock 9
  # Status 0: no server was running, so this one is new. Neither may keep
  # the lock.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wineboot --init </dev/null >/dev/null 2>&1 9>&-
  fi
} 9>"$WINEPREFIX/wine.sh.lock"
exec wine "$@"
