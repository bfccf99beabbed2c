#!/usr/bin/env bash
# The arrows between the source folders go one way: a layer never includes one
# above it, a shared room of the tool never includes a command, no command
# reaches into another's, and no two folders or units include each other. And tool/
# holds only main.cpp and the build file beside its folders.
#
#   layout_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1

rooms=(text system contest records data sandbox report)
commands=(check compile grade place run verify)
status=0
fail() {
  echo "layout: $*" >&2
  status=1
}

# "FOLDER INCLUDED-FOLDER" for every project include, one a line.
arrows=$(
  for dir in files grading checker tool/*/; do
    dir=${dir%/}
    grep -ho '^#include "[a-z_]*/[a-z_/]*\.h"' "$dir"/*.h "$dir"/*.cpp 2>/dev/null |
      sed -E 's|^#include "||; s|/[a-z_]*\.h"$||' |
      while read -r included; do
        [ "$included" != "$dir" ] && echo "$dir $included"
      done
  done | sort -u
)

uses() { grep -qx "$1 $2" <<<"$arrows"; }

# The grader's layers: files, then grading, then checker, then the tool.
layers=(files grading checker)
for ((i = 0; i < ${#layers[@]}; i++)); do
  while read -r from to; do
    [ "$from" = "${layers[i]}" ] || continue
    for upper in "${layers[@]:i+1}"; do
      [ "$to" = "$upper" ] && fail "${layers[i]}/ includes $upper/, a layer above it"
    done
    [[ "$to" == tool/* || "$to" == tool ]] && fail "${layers[i]}/ includes $to/, the tool"
  done <<<"$arrows"
done

for room in "${rooms[@]}"; do
  [ -d "tool/$room" ] || fail "tool/$room/ is missing"
  for command in "${commands[@]}"; do
    uses "tool/$room" "tool/$command" && fail "the room tool/$room/ includes the command tool/$command/"
  done
done
for command in "${commands[@]}"; do
  for other in "${commands[@]}"; do
    [ "$command" != "$other" ] && uses "tool/$command" "tool/$other" &&
      fail "the command tool/$command/ reaches into tool/$other/"
  done
done
while read -r from to; do
  [ -n "$from" ] && uses "$to" "$from" && [[ "$from" < "$to" ]] &&
    fail "$from/ and $to/ include each other"
done <<<"$arrows"

# The tool's units too: a unit is its header and its source, and no two of
# them include each other.
unit_arrows=$(
  for file in tool/*/*.h tool/*/*.cpp; do
    unit=${file%.*}
    grep -o '^#include "[a-z_]*/[a-z_/]*\.h"' "$file" | sed -E 's|^#include "||; s|\.h"$||' |
      while read -r included; do
        [ "$included" != "$unit" ] && echo "$unit $included"
      done
  done | sort -u
)
while read -r from to; do
  [ -n "$from" ] && [[ "$from" < "$to" ]] && grep -qx "$to $from" <<<"$unit_arrows" &&
    fail "the units $from and $to include each other"
done <<<"$unit_arrows"

for entry in tool/*; do
  [ -d "$entry" ] && continue
  case "$entry" in
    tool/main.cpp | tool/CMakeLists.txt) ;;
    *) fail "$entry lies loose in tool/; it belongs in a room or a command's folder" ;;
  esac
done

[ "$status" -eq 0 ] && echo "layout: every arrow goes one way"
exit "$status"
