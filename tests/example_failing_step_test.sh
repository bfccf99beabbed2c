#!/usr/bin/env bash
# A step of the demo that ends with an unexpected exit code fails it: the
# demo still shows the steps after it, names the step on standard error and
# exits 1. Exit 2 of gradkit run without its sandbox line is such a code, not
# a missing sandbox. A gradkit that fails one command stands in for a fault.
#
#   tests/example_failing_step_test.sh GRADKIT GRADER EXAMPLES_BUILD SOURCE_DIR
set -uo pipefail
gradkit="$1" grader="$2" examples_build="$3" source="$4"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/example-failing-step-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# check exits 1 after its real output; run exits 2 as when the task is missing.
cat >"$scratch/gradkit" <<SCRIPT
#!/bin/sh
case "\$1" in
  check) "$gradkit" "\$@"; exit 1 ;;
  run)
    echo "gradkit run: task MACSKA: no test input" >&2
    exit 2 ;;
esac
exec "$gradkit" "\$@"
SCRIPT
chmod +x "$scratch/gradkit"

code=0
(cd "$scratch" && bash "$source/examples/run-example" "$scratch/gradkit" "$grader" \
  "$examples_build" results) >"$scratch/out.txt" 2>"$scratch/err.txt" || code=$?
[ "$code" -eq 1 ] || fail "the demo exited $code, not 1"
grep -qx 'run-example: failed: gradkit check exited 1' "$scratch/err.txt" ||
  fail "the demo did not name the failing check"
grep -qx 'run-example: failed: gradkit run exited 2' "$scratch/err.txt" ||
  fail "the demo did not name the failing run"
if grep -q 'sandbox cannot start' "$scratch/out.txt"; then
  fail "the demo took exit 2 without the sandbox's line for a missing sandbox"
fi
grep -qx '(gradkit run exit code: 2)' "$scratch/out.txt" || fail "the demo did not show run's code"
for name in anna bence csaba; do
  grep -q "^=== Contestant $name: gradkit show" "$scratch/out.txt" ||
    fail "the demo stopped before showing $name"
done
grep -q '^The results page: ' "$scratch/out.txt" || fail "the demo stopped before its last lines"

[ "$failed" -eq 0 ] || sed 's/^/  | /' "$scratch/out.txt" "$scratch/err.txt"
exit "$failed"
