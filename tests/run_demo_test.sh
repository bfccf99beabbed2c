#!/usr/bin/env bash
# scripts/run-demo must fail loudly when it cannot build: a build log that
# cannot be written (here a directory in its place, which stops root too)
# ends it with an error line, and no grader of an earlier build is run.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/run-demo-test-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

build_dir="$scratch/build-demo"
mkdir -p "$build_dir/demo-build.log" "$build_dir/checker" "$build_dir/tool"
# A stale grader and tool that must never run.
printf '#!/bin/sh\necho STALE GRADER RAN\n' >"$build_dir/checker/grader"
cp "$build_dir/checker/grader" "$build_dir/tool/gradkit"
chmod +x "$build_dir/checker/grader" "$build_dir/tool/gradkit"

status=0
"$repo/scripts/run-demo" "$build_dir" >"$scratch/out" 2>&1 || status=$?
failed=0
if [ "$status" -eq 0 ]; then
  echo "FAILED: run-demo exited 0 with an unwritable build log"
  failed=1
fi
if grep -q -e 'STALE GRADER RAN' -e '=== Contestant' "$scratch/out"; then
  echo "FAILED: run-demo graded with an earlier build"
  failed=1
fi
if ! grep -q 'Cannot write the build log' "$scratch/out"; then
  echo "FAILED: run-demo did not say why it stopped"
  failed=1
fi
[ "$failed" -eq 0 ] || sed 's/^/  | /' "$scratch/out"
exit "$failed"
