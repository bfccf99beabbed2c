#!/bin/bash
# The build id the records name: the commit of a git checkout, "-dirty" after
# it when a tracked file was changed, "unknown" outside one.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$source_dir/cmake/build_id.cmake

id_of() {
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/build_id.cpp" -P "$script"
  sed -n 's/^const char\* const GradkitBuildId = "\(.*\)";$/\1/p' "$work/build_id.cpp"
}
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: got '$2', expected '$3'" >&2
    exit 1
  fi
}

mkdir "$work/plain"
expect "outside a checkout" "$(id_of "$work/plain")" unknown

repo=$work/repo
git init -q "$repo"
echo one >"$repo/file"
git -C "$repo" add file
git -C "$repo" -c user.name=t -c user.email=t@localhost commit -qm one
commit=$(git -C "$repo" rev-parse HEAD)
expect "a clean checkout" "$(id_of "$repo")" "$commit"
echo untracked >"$repo/other"
expect "an untracked file" "$(id_of "$repo")" "$commit"
echo two >"$repo/file"
expect "a changed file" "$(id_of "$repo")" "$commit-dirty"
echo "build id: ok"
