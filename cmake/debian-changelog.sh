#!/bin/sh
# Writes to standard output the Debian changelog of PACKAGE made from
# CHANGELOG.md: one entry per "## VERSION (YYYY-MM-DD)" heading, its "- "
# items as "  * " items, their indented continuation lines kept. Anything
# else after the first heading is an error, so that a changelog that would
# lose text in the package fails the package instead. Needs GNU date.
# Usage: debian-changelog.sh CHANGELOG.md PACKAGE REVISION MAINTAINER
set -eu
[ $# -eq 4 ] || {
  echo "usage: $0 CHANGELOG.md PACKAGE REVISION MAINTAINER" >&2
  exit 2
}
markdown=$1 package=$2 revision=$3 maintainer=$4

fail() {
  echo "$markdown:$number: $1" >&2
  exit 1
}

# The entry's closing line; the day's noon in UTC, since the file keeps days.
trailer() {
  stamp=$(LC_ALL=C date -u -R -d "$day 12:00") || fail "not a date: $day"
  printf '\n -- %s  %s\n' "$maintainer" "$stamp"
}

number=0
day=
previous=
items=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  case $line in
    '## '*)
      if [ "$items" -gt 0 ]; then
        trailer
        echo
      elif [ -n "$previous" ]; then
        fail "version $previous has no items"
      fi
      version=${line#'## '}
      version=${version%% *}
      day=$(printf '%s\n' "$line" | sed -n 's/^## [^ ]* (\([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\))$/\1/p')
      [ -n "$day" ] || fail "not a heading \"## VERSION (YYYY-MM-DD)\": $line"
      previous=$version
      items=0
      printf '%s (%s-%s) unstable; urgency=medium\n\n' "$package" "$version" "$revision"
      ;;
    '') ;;
    *)
      [ -n "$day" ] || continue # the introduction before the first version
      case $line in
        '- '*)
          items=$((items + 1))
          printf '  * %s\n' "${line#'- '}"
          ;;
        '  '*)
          [ "$items" -gt 0 ] || fail "a continuation line before any item"
          printf '    %s\n' "${line#'  '}"
          ;;
        *) fail "neither an item \"- \" nor its indented continuation: $line" ;;
      esac
      ;;
  esac
done <"$markdown"
[ -n "$day" ] || fail "no version heading"
[ "$items" -gt 0 ] || fail "version $previous has no items"
trailer
