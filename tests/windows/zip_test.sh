#!/bin/sh
# Makes the Windows zip with cpack and checks what it holds: exactly
# primesplit.exe, primesplit-generate.exe (the same bytes), README.txt and
# the project's LICENSE as LICENSE.txt in one folder, named for the
# project's version, the copy starting the generator by its name.
# Usage: zip_test.sh CPACK CMAKE BUILD_DIR SOURCE_DIR VERSION WORK_DIR [EMULATOR...]
set -u
cpack=$1 cmake=$2 build=$3 source=$4 version=$5 work=$6
shift 6
rm -rf "$work" && mkdir -p "$work/unpacked" || exit 1
"$cpack" -G ZIP -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  exit 1
}
zip=$(ls "$work"/*.zip) || exit 1
folder=$(basename "$zip" .zip)
if [ "$folder" != "primesplit-$version-windows-x86_64" ]; then
  echo "$zip is not named for version $version" >&2
  exit 1
fi
listing=$(cd "$work/unpacked" && "$cmake" -E tar tf "$zip" | LC_ALL=C sort)
expected="$folder/LICENSE.txt
$folder/README.txt
$folder/primesplit-generate.exe
$folder/primesplit.exe"
if [ "$listing" != "$expected" ]; then
  printf '%s holds:\n%s\nexpected:\n%s\n' "$zip" "$listing" "$expected" >&2
  exit 1
fi
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip") || exit 1
cmp "$work/unpacked/$folder/primesplit.exe" "$work/unpacked/$folder/primesplit-generate.exe" ||
  exit 1
cmp "$source/LICENSE" "$work/unpacked/$folder/LICENSE.txt" || exit 1
"$@" "$work/unpacked/$folder/primesplit-generate.exe" >"$work/instance.txt" 2>"$work/progress.txt" </dev/null
case $(head -c 36 "$work/progress.txt") in
  "Generate a random instance for HW2b") echo "$zip: $(echo $listing)" ;;
  *)
    echo "primesplit-generate.exe did not run as the generator:" >&2
    cat "$work/progress.txt" >&2
    exit 1 ;;
esac
