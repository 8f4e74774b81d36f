#!/bin/sh
# Runs a Windows program under wine, in a prefix of the source tree's build
# directory unless WINEPREFIX names another; the first run creates it.
# The wine server is started apart and kept for a minute after its last
# client: a server that wine starts itself inherits the program's standard
# output, and whoever reads that to its end, ctest for one, would wait
# until the server exits.
# Usage: wine.sh PROGRAM.exe [ARGUMENT...]
: "${WINEPREFIX:=$(cd "$(dirname "$0")/../.." && pwd)/build/wine}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
mkdir -p "$WINEPREFIX" && wineserver -p60 </dev/null >/dev/null 2>&1
exec wine "$@"
