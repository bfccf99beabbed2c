#!/usr/bin/env bash
# Where the sandbox cannot start (gradkit verify and run exit 2, as in a
# chroot), the demo says so, in one line for the jury and one for the
# contestants, and grades the three hand-made contestants alone,
# exit 0; check-example then checks those and skips (exit 77) with the
# reason. A gradkit whose verify and run always refuse stands in for such a
# machine.
# Any other unexpected exit code fails the demo, after it has shown the
# steps after it: here check's 1, and run's 2 without the sandbox's line.
#
#   tests/example_without_sandbox_test.sh GRADKIT GRADER MAKE_EXAMPLE EXAMPLES_BUILD SOURCE_DIR
set -uo pipefail
gradkit="$1" grader="$2" make_example="$3" examples_build="$4" source="$5"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/example-no-sandbox-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

cat >"$scratch/gradkit" <<SCRIPT
#!/bin/sh
if [ "\$1" = run ] || [ "\$1" = verify ]; then
  echo "gradkit \$1: note: a note before the reason" >&2
  echo "gradkit \$1: bubblewrap cannot set up the box (are user namespaces allowed?): bwrap: No permissions to create new namespace" >&2
  exit 2
fi
exec "$gradkit" "\$@"
SCRIPT
chmod +x "$scratch/gradkit"

code=0
(cd "$scratch" && bash "$source/examples/run-example" "$scratch/gradkit" "$grader" \
  "$examples_build" results) >"$scratch/demo.txt" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "the demo exited $code"
[ "$(grep -c 'sandbox cannot start' "$scratch/demo.txt")" -eq 1 ] ||
  fail "the demo did not say in one line that the sandbox cannot start"
grep -q '^The sandbox cannot start here (gradkit run: bubblewrap cannot set up the box (are user namespaces allowed?): bwrap: No permissions to create new namespace)' \
  "$scratch/demo.txt" || fail "the demo's line does not give gradkit run's reason"
grep -qx "The jury's programs cannot run here (gradkit verify: bubblewrap cannot set up the box (are user namespaces allowed?): bwrap: No permissions to create new namespace)." \
  "$scratch/demo.txt" || fail "the demo's line does not give gradkit verify's reason"
for name in anna bence csaba; do
  grep -q "^=== Contestant $name: gradkit show" "$scratch/demo.txt" || fail "$name was not shown"
done
[ -f "$scratch/results/report/scores.csv" ] || fail "the demo wrote no report"
if grep -q -e dora -e huba "$scratch/results/report/scores.csv"; then
  fail "contestants whose programs never ran were graded"
fi

code=0
bash "$source/examples/check-example" "$scratch/gradkit" "$grader" "$make_example" \
  "$examples_build" >"$scratch/check.txt" 2>&1 || code=$?
[ "$code" -eq 77 ] || fail "check-example exited $code, not 77 (skipped)"
grep -q '^SKIPPED: .*sandbox cannot start' "$scratch/check.txt" ||
  fail "check-example did not give the reason of its skip"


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
code=0
(cd "$scratch" && bash "$source/examples/run-example" "$scratch/gradkit" "$grader" \
  "$examples_build" failing) >"$scratch/failing.txt" 2>"$scratch/failing.err" || code=$?
[ "$code" -eq 1 ] || fail "the demo with failing steps exited $code, not 1"
grep -qx 'run-example: failed: gradkit check exited 1' "$scratch/failing.err" ||
  fail "the demo did not name the failing check"
grep -qx 'run-example: failed: gradkit run exited 2' "$scratch/failing.err" ||
  fail "the demo did not name the failing run"
if grep -q 'sandbox cannot start' "$scratch/failing.txt"; then
  fail "the demo took exit 2 without the sandbox's line for a missing sandbox"
fi
grep -qx '(gradkit run exit code: 2)' "$scratch/failing.txt" || fail "the demo did not show run's code"
for name in anna bence csaba; do
  grep -q "^=== Contestant $name: gradkit show" "$scratch/failing.txt" ||
    fail "the demo stopped before showing $name"
done
grep -q '^The results page: ' "$scratch/failing.txt" || fail "the demo stopped before its last lines"

[ "$failed" -eq 0 ] || sed 's/^/  | /' "$scratch/demo.txt" "$scratch/check.txt" \
  "$scratch/failing.txt" "$scratch/failing.err"
exit "$failed"
