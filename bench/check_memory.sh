#!/usr/bin/env bash
# Measures the peak memory (maximum resident set) of gradkit check on data
# sets that are hostile by their size, against the target of 100 MB:
#   - the example contest;
#   - a test whose input and expected output each hold 64 MiB of data, the
#     most the check reads (32 million empty lines behind a valid graph);
#   - a 20 GB sparse test input (holes between and behind its lines);
#   - a test input of 256 MiB of data, more than the check reads.
#
#   bench/check_memory.sh [BUILD_DIR]     (default: build-check-memory)
#
# The data sets live in a temporary directory removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/prerequisites.sh
need_packages "${BUILD_PACKAGES[@]}" time
build_dir="${1:-build-check-memory}"
target_kb=$((100 * 1000))

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRADER_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target gradkit >/dev/null
gradkit="$(realpath "$build_dir/tool/gradkit")"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/check-memory-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# A data set of one test of the task: the contest file and a valid graph.
base() {
  local dir="$1"
  mkdir -p "$dir"
  printf '1\r\nmacska\r\n1\r\n1\r\n1\r\n5\r\n' >"$dir/verseny.dat"
  printf '4 4\r\n1 2\r\n1 3 4 4\r\n2 3 3 2\r\n3 4 3 2\r\n2 4 9 9\r\n' >"$dir/macska.be1"
  printf '2 3 4\r\n' >"$dir/macska.ki1"
}

# Pads `file` with empty CR LF lines up to `bytes` bytes of data.
pad_lines() {
  local file="$1" bytes="$2"
  yes $'\r' | head -c $((bytes - $(stat -c %s "$file"))) >>"$file" || true
}

cp -R examples/contest/data "$scratch/example"

base "$scratch/largest"
pad_lines "$scratch/largest/macska.be1" $((64 << 20))
pad_lines "$scratch/largest/macska.ki1" $((64 << 20))

base "$scratch/sparse"
printf '4 4\r\n' >"$scratch/sparse/macska.be1"
printf '1 2\r\n1 3 4 4\r\n2 3 3 2\r\n3 4 3 2\r\n2 4 9 9\r\n' |
  dd of="$scratch/sparse/macska.be1" bs=1 seek=$((1 << 30)) conv=notrunc status=none
truncate -s $((20 << 30)) "$scratch/sparse/macska.be1"

base "$scratch/too-large"
head -c $((256 << 20)) /dev/zero | tr '\0' '7' >>"$scratch/too-large/macska.be1"

printf '%-44s %12s %8s %14s\n' "Data set" "Peak memory" "Exit" "Under 100 MB"
for set in example largest sparse too-large; do
  case "$set" in
    example) what="the example contest (14 tests)" ;;
    largest) what="64 MiB input and 64 MiB expected output" ;;
    sparse) what="a 20 GB sparse test input" ;;
    too-large) what="a 256 MiB test input (too large)" ;;
  esac
  status=0
  /usr/bin/time -f '%M' -o "$scratch/peak" "$gradkit" check "$scratch/$set" >/dev/null 2>&1 ||
    status=$?
  peak_kb="$(tail -n 1 "$scratch/peak")"
  verdict=met
  [ "$peak_kb" -lt "$target_kb" ] || verdict=missed
  printf '%-44s %9s MB %8s %14s\n' "$what" "$(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1000 }')" \
    "$status" "$verdict"
done
