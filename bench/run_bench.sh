#!/usr/bin/env bash
# Times gradkit run against the same programs started directly: the wall
# overhead of one test in the box (the median of paired runs), the processor
# time of the box's own start as the records keep it apart, the CPU time
# of a fixed one-second loop boxed against direct (paired) with the spread
# of the boxed runs, and the whole example contest (14 tests of each example
# program) against a plain shell loop with timeout at the same job count.
# Prints the machine, its load and one table.
#
#   bench/run_bench.sh [BUILD_DIR]       (default: build-run-bench)
#
# Installs what it needs on a fresh Debian machine first.
#
#   PAIRS=N      pairs of the one-test runs (default 40)
#   LOOPS=N      pairs of the CPU loop (default 10)
#   ROUNDS=N     alternating rounds of the whole contest (default 3)
#   JOBS=N       programs at once in the whole contest, for both (default 5)
#
# The contests live in a temporary directory removed at the end; the
# cheating program is aimed at that copy only.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-run-bench}"
pairs="${PAIRS:-40}"
loops="${LOOPS:-10}"
rounds="${ROUNDS:-3}"
jobs="${JOBS:-5}"
# The build's packages (bubblewrap among them) and Google Benchmark, which
# the bench directory's build needs.
. scripts/prerequisites.sh
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRADER_BENCH=ON \
  -DGRADER_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target grader gradkit cpu_loop measure \
  example_correct example_slow example_crash example_memory example_cheat >/dev/null
build="$(cd "$build_dir" && pwd)"
gradkit="$build/tool/gradkit"
measure="$build/bench/measure"
programs="$build/examples/programs"
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

tmp="$(mktemp -d "${TMPDIR:-/tmp}/run-bench.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# A contest of MACSKA with only the example's test 1, one contestant whose
# program is $2.
one_test_contest() {
  local contest="$1" program="$2"
  mkdir -p "$contest/data" "$contest/contestants/c"
  printf '1\r\nMACSKA\r\n5\r\n1\r\n1\r\n10\r\n' >"$contest/data/verseny.dat"
  cp examples/contest/data/MACSKA.be1 examples/contest/data/MACSKA.ki1 "$contest/data/"
  ln -s "$build/checker/grader" "$contest/data/macska.exe"
  cp "$program" "$contest/contestants/c/MACSKA.exe"
}

# The field $2 of the last test in an execution record (the limits, which
# come first, have a wall_seconds too).
record_field() { grep -o "\"$2\": *[0-9.e+-]*" "$1" | tail -n 1 | sed 's/.*: *//'; }

stats() {  # median, lowest and highest of the numbers on standard input
  sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)], v[1], v[NR]}'
}

boxed_run() {  # contest: wall seconds of one gradkit run of it
  local out
  out=$("$measure" "$gradkit" run "$1" --out "$1/results")
  [ "$(cut -d' ' -f3 <<<"$out")" = 0 ] || {
    echo "run_bench: gradkit run $1 failed:" >&2
    "$gradkit" run "$1" --out "$1/results" >&2 || true
    exit 1
  }
  cut -d' ' -f1 <<<"$out"
}

# 1. Wall time of one test, boxed and direct, in pairs whose order alternates:
# the whole gradkit run of a one-test job, and the test's own wall time in
# its execution record (from starting the box to its end).
one="$tmp/one"
one_test_contest "$one" "$programs/correct"
mkdir -p "$tmp/direct" && cp examples/contest/data/MACSKA.be1 "$tmp/direct/macska.be"
record="$one/results/executions/MACSKA/c/execution.json"
boxed_run "$one" >/dev/null  # warm up, and check that the box starts
: >"$tmp/overhead"
: >"$tmp/box-start"
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then
    boxed=$(boxed_run "$one")
    direct=$(cd "$tmp/direct" && "$measure" "$programs/correct" | cut -d' ' -f1)
  else
    direct=$(cd "$tmp/direct" && "$measure" "$programs/correct" | cut -d' ' -f1)
    boxed=$(boxed_run "$one")
  fi
  echo "$boxed $direct $(record_field "$record" wall_seconds)" >>"$tmp/overhead"
  record_field "$record" box_start_cpu_seconds >>"$tmp/box-start"
done
read -r boxed_wall _ _ < <(cut -d' ' -f1 "$tmp/overhead" | stats)
read -r direct_wall _ _ < <(cut -d' ' -f2 "$tmp/overhead" | stats)
read -r overhead overhead_low overhead_high < <(awk '{print $1 - $2}' "$tmp/overhead" | stats)
read -r box_wall _ _ < <(cut -d' ' -f3 "$tmp/overhead" | stats)
read -r box_overhead box_low box_high < <(awk '{print $3 - $2}' "$tmp/overhead" | stats)
read -r box_start box_start_low box_start_high < <(stats <"$tmp/box-start")
cgroup=$(grep -o '"cgroup": *"[^"]*"' "$record" | head -1 | sed 's/.*: *//; s/"//g')

# 2. CPU time of the fixed loop: the boxed record's against the direct rusage.
loop="$tmp/loop"
one_test_contest "$loop" "$build/bench/cpu_loop"
loop_record="$loop/results/executions/MACSKA/c/execution.json"
: >"$tmp/loop-cpu"
for ((i = 0; i < loops; i++)); do
  boxed_run "$loop" >/dev/null
  boxed=$(record_field "$loop_record" cpu_seconds)
  direct=$(cd "$tmp/direct" && "$measure" "$build/bench/cpu_loop" | cut -d' ' -f2)
  echo "$boxed $direct" >>"$tmp/loop-cpu"
done
read -r ratio ratio_low ratio_high < <(awk '{print $1 / $2}' "$tmp/loop-cpu" | stats)
read -r loop_boxed loop_low loop_high < <(cut -d' ' -f1 "$tmp/loop-cpu" | stats)
read -r loop_direct _ _ < <(cut -d' ' -f2 "$tmp/loop-cpu" | stats)
spread=$(awk -v m="$loop_boxed" -v l="$loop_low" -v h="$loop_high" 'BEGIN {print (h - l) / m * 100}')

# 3. The whole example contest: every example program on its 14 tests.
contest="$tmp/contest"
mkdir -p "$contest/contestants"
cp -R examples/contest/data "$contest/data"
chmod -R u+w "$contest/data"
ln -s "$build/checker/grader" "$contest/data/macska.exe"
for program in correct slow crash memory; do
  mkdir -p "$contest/contestants/$program"
  cp "$programs/$program" "$contest/contestants/$program/MACSKA.exe"
done
mkdir -p "$contest/contestants/cheat"
"$programs/cheat" --aim "$contest/contestants/cheat/MACSKA.exe" "$contest/data" \
  "$contest/contestants/correct"
# The plain loop: each test in a scratch directory under timeout, at the
# runner's CPU kill (the limit and half a second) as a wall limit.
cat >"$tmp/plain-run" <<'SCRIPT'
#!/usr/bin/env bash
contest="$1" name="$2"
for id in 1 2 3 4 5 6 7 8 9 a b c d e; do
  box="$(mktemp -d)"
  cp "$contest/data/MACSKA.be$id" "$box/macska.be"
  { (cd "$box" && timeout -s KILL 5.5 "$contest/contestants/$name/MACSKA.exe" \
    </dev/null >>"$contest/plain-$name.out" 2>/dev/null); } 2>/dev/null
  cp "$box/macska.ki" "$contest/contestants/$name/MACSKA.ki$id" 2>/dev/null
  rm -rf "$box"
done
SCRIPT
plain() {
  ls "$contest/contestants" | xargs -P "$jobs" -n 1 bash "$tmp/plain-run" "$contest"
  # The cheater's daemons, which nothing in a plain loop ends.
  grep -ho 'daemon [0-9]*' "$contest"/plain-*.out 2>/dev/null | cut -d' ' -f2 |
    xargs -r kill -9 2>/dev/null || true
  rm -f "$contest"/plain-*.out
}
: >"$tmp/contest-times"
for ((i = 0; i < rounds; i++)); do
  boxed=$("$measure" "$gradkit" run "$contest" --jobs "$jobs" --out "$contest/results" | cut -d' ' -f1)
  start=$EPOCHREALTIME
  plain
  echo "$boxed $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}')" >>"$tmp/contest-times"
done
read -r contest_boxed _ _ < <(cut -d' ' -f1 "$tmp/contest-times" | stats)
read -r contest_plain _ _ < <(cut -d' ' -f2 "$tmp/contest-times" | stats)
read -r contest_ratio contest_low contest_high < <(awk '{print $1 / $2}' "$tmp/contest-times" | stats)

load_at_end=$(cut -d' ' -f1-3 /proc/loadavg)
ms() { awk -v s="$1" 'BEGIN {printf "%.1f ms", s * 1000}'; }
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
  "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), kernel $(uname -r)," \
  "$(bwrap --version), cgroup $cgroup"
echo "Load average: $load_at_start at the start, $load_at_end at the end"
echo
echo "| Run | gradkit run | Direct | Figure | Goal |"
echo "|---|---|---|---|---|"
echo "| One test in the box, wall as recorded ($pairs pairs) | $(ms "$box_wall") | $(ms "$direct_wall") |" \
  "overhead $(ms "$box_overhead") ($(ms "$box_low") to $(ms "$box_high")) | at most 25 ms |"
echo "| The box's own start, CPU, kept apart from the program's ($pairs runs) | $(ms "$box_start") | - |" \
  "$(ms "$box_start_low") to $(ms "$box_start_high") | - |"
echo "| A whole gradkit run of a one-test job, wall ($pairs pairs) | $(ms "$boxed_wall") | $(ms "$direct_wall") |" \
  "overhead $(ms "$overhead") ($(ms "$overhead_low") to $(ms "$overhead_high")) | - |"
printf '| 1 s loop, CPU (%d pairs) | %.3f s | %.3f s | ratio %.3f (%.3f to %.3f) | 1.00 to 1.03 |\n' \
  "$loops" "$loop_boxed" "$loop_direct" "$ratio" "$ratio_low" "$ratio_high"
printf '| 1 s loop, boxed CPU spread | %.3f to %.3f s | - | %.1f %% of the median | - |\n' \
  "$loop_low" "$loop_high" "$spread"
printf '| Example contest, 5 programs x 14 tests, %d jobs (%d rounds) | %.2f s | plain loop with timeout %.2f s | ratio %.2f (%.2f to %.2f) | - |\n' \
  "$jobs" "$rounds" "$contest_boxed" "$contest_plain" "$contest_ratio" "$contest_low" "$contest_high"
