# shellcheck shell=sh
# What the checker's benchmark scripts share, sourced by them.

# Exits with status 2 unless each of "$@" is an executable that the gcc
# preset builds.
require_built() {
  for file in "$@"; do
    [ -x "$file" ] || {
      echo "no $file: build the gcc preset first (cmake --workflow --preset gcc)" >&2
      exit 2
    }
  done
}
