#!/usr/bin/env bash
# Times gradkit grade on a generated contest of 1,000 contestants of a
# 20-test task against the same graders started by xargs -P with the same
# job count and without a shell, in one hyperfine call (which prints their
# ratio), and times gradkit report of those 1,000 contestants.
#
#   bench/grade_bench.sh [BUILD_DIR]     (default: build-grade-bench)
#
#   CONTESTANTS=N  contestants (default 1000)
#   JOBS=N         graders at once, for both (default: the cores, at most 8)
#   RUNS=N         timed runs of each command (default 5)
#   VERTICES=N EDGES=N PATH_BYTES=N   the size of each test (default 100, 400, 200)
#
# The generated contest lives in a temporary directory removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-grade-bench}"
contestants="${CONTESTANTS:-1000}"
jobs="${JOBS:-$(nproc)}"
[ "$jobs" -gt 8 ] && jobs=8
runs="${RUNS:-5}"
vertices="${VERTICES:-100}"
edges="${EDGES:-400}"
path_bytes="${PATH_BYTES:-200}"
for tool in cmake hyperfine xargs; do
  command -v "$tool" >/dev/null || { echo "grade_bench: $tool is needed" >&2; exit 1; }
done

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRADER_BENCH=ON >/dev/null
cmake --build "$build_dir" -j "$jobs" --target grader gradkit make_contest >/dev/null
gradkit="$(realpath "$build_dir/tool/gradkit")"
grader="$(realpath "$build_dir/checker/grader")"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/grade-bench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
"$build_dir/bench/make_contest" "$scratch/generated" 20 "$vertices" "$edges" "$path_bytes" >/dev/null
contest="$scratch/contest"
mkdir -p "$contest/contestants"
mv "$scratch/generated/data" "$contest/data"
ln -s "$grader" "$contest/data/macska.exe"
for ((i = 0; i < contestants; i++)); do
  cp -R "$scratch/generated/work" "$contest/contestants/$(printf 'c%04d' "$i")"
done

cd "$contest"
# Warm up and check that every run grades.
"$gradkit" grade . --jobs "$jobs" --out "$scratch/results" >/dev/null
# Each grader started by env -C in its contestant's directory: no shell a run.
xargs_command="find contestants -mindepth 1 -maxdepth 1 -type d -print0 | xargs -0 -P $jobs -I{} env -C {} $contest/data/macska.exe"
hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/grade.json" \
  -n "gradkit grade (--jobs $jobs)" "$gradkit grade . --jobs $jobs --out $scratch/results" \
  -n "xargs -P $jobs" "$xargs_command"
hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/report.json" \
  -n "gradkit report" "$gradkit report . --out $scratch/results"

