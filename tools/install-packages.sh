#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, the packages of tools/packages.txt that the
# given groups need and that are missing; installs nothing when all is
# there. Runs apt-get as root, or through sudo for another user. On other
# systems it only says what is missing.
#
# Usage: tools/install-packages.sh main|tests...
set -euo pipefail
list="$(dirname "$0")/packages.txt"
[ $# -gt 0 ] || { echo "usage: $0 main|tests..." >&2; exit 2; }

present() {
  case $1 in
    cmd:*) command -v "${1#cmd:}" >/dev/null 2>&1 ;;
    file:*) compgen -G "${1#file:}" >/dev/null ;;
  esac
}

missing=()
while read -r group check package; do
  case $group in '' | '#'*) continue ;; esac
  for wanted in "$@"; do
    if [ "$group" = "$wanted" ] && ! present "$check"; then missing+=("$package"); fi
  done
done <"$list"
[ ${#missing[@]} -eq 0 ] && exit 0

# The list names Debian's packages, and part of it serves Linux-only checks:
# elsewhere (macOS: see README.md) say what is missing and carry on.
if ! command -v apt-get >/dev/null; then
  echo "Not installed here (packages of Debian and Ubuntu): ${missing[*]}" >&2
  exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing: ${missing[*]}; run as root or install sudo." >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
