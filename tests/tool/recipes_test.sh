#!/bin/bash
# The README's recipes beyond one machine, as scripts/run-cluster-proof takes
# them: every recipe the proof runs is in the README after its marker, and
# each is a shell script that parses; none counts the cores by hand.
#
#   tests/tool/recipes_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
readme=$source_dir/README.md
proof=$source_dir/scripts/run-cluster-proof
status=0
names=$(sed -n 's/^.*recipe \([a-z-]*\) "\$contest".*$/\1/p' "$proof" | sort -u)
[ -n "$names" ] || { echo "FAIL: the proof runs no recipe of the README" >&2; exit 1; }
for name in $names; do
  block=$(awk -v marker="<!-- recipe: $name -->" '
    $0 == marker { inside = 1; next }
    inside && /^    / { print substr($0, 5); next }
    inside && /^$/ { print; next }
    inside { exit }' "$readme")
  if [ -z "$block" ]; then
    echo "FAIL: the README has no recipe $name" >&2
    status=1
  elif ! bash -n <<<"$block"; then
    echo "FAIL: the recipe $name does not parse" >&2
    status=1
  elif grep -q lscpu <<<"$block"; then
    echo "FAIL: the recipe $name counts cores with lscpu, past the CPUs a job may use" >&2
    status=1
  else
    echo "recipe $name: ok"
  fi
done
exit $status
