#!/bin/sh
# Checks that a Windows executable is x86-64 and imports only DLLs that
# every Windows has: nothing of the compiler's own (libstdc++, libgcc,
# libwinpthread), so that the .exe runs alone.
# Usage: imports_test.sh OBJDUMP EXE
set -u
headers=$("$1" -p "$2") || exit 1
echo "$headers" | grep -q 'file format pei-x86-64' || {
  echo "$2 is not an x86-64 Windows executable" >&2
  exit 1
}
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || {
  echo "no imported DLL found in $2" >&2
  exit 1
}
status=0
for dll in $dlls; do
  case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll)
      echo "imports $dll" ;;
    *)
      echo "imports $dll, which is no system DLL" >&2
      status=1 ;;
  esac
done
exit $status
