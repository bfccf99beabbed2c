#!/usr/bin/env bash
# scripts/list-skipped-tests on a real ctest run of a small project: each
# skipped test is listed once, in ctest's order, with its GoogleTest skip
# message (lines joined), its own "SKIPPED: " line or else its last line of
# output; tests that passed, failed or are disabled are not listed, and
# names are taken as they are.
#
#   tests/list_skipped_tests_test.sh SOURCE_DIR
set -uo pipefail
source="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/list-skipped-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
# As GoogleTest prints a skip, the message over two lines.
add_test(NAME Suite.GTestSkip COMMAND sh -c "echo '[ RUN      ] Suite.GTestSkip'; echo 'x.cpp:3: Skipped'; echo 'Chromium is not'; echo 'installed'; echo '[  SKIPPED ] Suite.GTestSkip (0 ms)'; echo '[  SKIPPED ] 1 test, listed below:'")
set_tests_properties(Suite.GTestSkip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME "odd (name) [1]" COMMAND sh -c "echo first; echo 'no sandbox here'; echo; exit 77")
set_tests_properties("odd (name) [1]" PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME said COMMAND sh -c "echo 'SKIPPED: no sandbox'; echo '(the rest was checked)'; exit 77")
set_tests_properties(said PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME silent COMMAND sh -c "exit 77")
set_tests_properties(silent PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME passes COMMAND sh -c "echo 'x.cpp:3: Skipped'; echo fine")
add_test(NAME fails COMMAND sh -c "echo broken; exit 1")
add_test(NAME off COMMAND sh -c "exit 0")
set_tests_properties(off PROPERTIES DISABLED TRUE)
CMAKE
cmake -S "$scratch/project" -B "$scratch/build" >"$scratch/cmake.log" 2>&1 ||
  { cat "$scratch/cmake.log"; echo "FAILED: the small project does not configure"; exit 1; }
ctest --test-dir "$scratch/build" -j 3 >"$scratch/ctest.txt" 2>&1

status=0
"$source/scripts/list-skipped-tests" "$scratch/ctest.txt" \
  "$scratch/build/Testing/Temporary/LastTest.log" >"$scratch/out" 2>&1 || status=$?
cat >"$scratch/expected" <<'TEXT'

Skipped tests, each with its reason:
  Suite.GTestSkip: Chromium is not installed
  odd (name) [1]: no sandbox here
  said: no sandbox
  silent: (it gave no reason)
TEXT
failed=0
if [ "$status" -ne 0 ]; then
  echo "FAILED: list-skipped-tests exited $status"
  failed=1
fi
if ! cmp -s "$scratch/expected" "$scratch/out"; then
  echo "FAILED: the list differs from the expected one"
  diff "$scratch/expected" "$scratch/out"
  sed 's/^/  ctest | /' "$scratch/ctest.txt"
  failed=1
fi

# With no test skipped it prints nothing.
printf '100%% tests passed, 0 tests failed out of 1\n' >"$scratch/clean.txt"
"$source/scripts/list-skipped-tests" "$scratch/clean.txt" \
  "$scratch/build/Testing/Temporary/LastTest.log" >"$scratch/clean.out" 2>&1
if [ -s "$scratch/clean.out" ]; then
  echo "FAILED: a run with no skipped test printed:"
  cat "$scratch/clean.out"
  failed=1
fi
exit "$failed"
