#!/usr/bin/env bash
# need_packages of scripts/prerequisites.sh, as the scripts run it, against
# stand-ins for id, sudo and apt-get that record each call: root installs
# with one line a step and apt's output in a log; a user goes through sudo
# only when it needs no password or after one sudo -v at a terminal; every
# refusal or failure prints the one install hint and installs nothing.
#
#   tests/prerequisites_test.sh SOURCE_DIR
set -uo pipefail
source="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/prerequisites-test-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
if ! command -v script >/dev/null; then
  echo "script(1) is not installed: no terminal for the sudo cases"
  exit 77
fi

# The stand-ins. FAKE_UID is what id -u says; FAKE_SUDO is none (no sudo),
# nopasswd, accepts (a password at sudo -v) or refuses; FAKE_APT is ok or
# fails-install. Each call is appended to CALLS.
stubs="$scratch/stubs"
mkdir "$stubs"
cat >"$stubs/id" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && { echo "$FAKE_UID"; exit 0; }
exec /usr/bin/id "$@"
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$CALLS"
case "$FAKE_SUDO:$1" in
  nopasswd:-n) exit 0 ;;
  *:-n) exit 1 ;;
  accepts:-v) exit 0 ;;
  *:-v) echo "Sorry, user may not run sudo." >&2; exit 1 ;;
esac
exec "$@"
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $* (DEBIAN_FRONTEND=$DEBIAN_FRONTEND)" >>"$CALLS"
i=0
while [ $i -lt 200 ]; do echo "Unpacking package $i ..."; i=$((i + 1)); done
if [ "$FAKE_APT" = fails-install ] && [ "$4" = install ]; then
  echo "E: Unable to locate package grader-test-missing-b" >&2
  exit 100
fi
exit 0
EOF
chmod +x "$stubs"/*

# The process the scripts are: source the file, ask for two packages that
# are not installed (and bash, which is).
cat >"$scratch/driver" <<EOF
. "$source/scripts/prerequisites.sh"
need_packages bash grader-test-missing-a grader-test-missing-b
echo "need_packages returned" >&2
EOF

# bin_for NAME SUDO: a directory that is all of PATH for a case: the tools
# the file uses, the stand-ins, and sudo unless SUDO is none.
bin_for() {
  local bin="$scratch/$1.bin" tool
  mkdir "$bin"
  for tool in bash cat dpkg-query env grep mktemp rm sed tail; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
  done
  cp "$stubs/id" "$stubs/apt-get" "$bin/"
  [ "$2" = none ] || cp "$stubs/sudo" "$bin/"
  echo "$bin"
}

failed=0
# run_case NAME UID SUDO TERMINAL APT EXIT: runs the driver and compares its
# exit code, its standard error and the calls with NAME.err and NAME.calls
# written beforehand.
run_case() {
  local name="$1" uid="$2" sudo="$3" terminal="$4" apt="$5" want="$6"
  local err="$scratch/$name.got-err" calls="$scratch/$name.got-calls"
  : >"$calls"
  local status=0
  local run=(env "PATH=$(bin_for "$name" "$sudo")" "TMPDIR=$scratch/tmp" "CALLS=$calls" "FAKE_UID=$uid"
    "FAKE_SUDO=$sudo" "FAKE_APT=$apt")
  mkdir -p "$scratch/tmp"
  if [ "$terminal" = terminal ]; then
    "${run[@]}" "$(command -v script)" -qec "$(command -v bash) '$scratch/driver' 2>'$err'" /dev/null >/dev/null </dev/null ||
      status=$?
  else
    "${run[@]}" "$(command -v bash)" "$scratch/driver" 2>"$err" >/dev/null </dev/null || status=$?
  fi
  # The log's name is random.
  sed -i "s|$scratch/tmp/grader-apt-[A-Za-z0-9]*\.log|LOG|" "$err"
  if [ "$status" -ne "$want" ]; then
    echo "FAILED: $name: exit code $status, not $want"
    failed=1
  fi
  if ! diff -u "$scratch/$name.err" "$err" >"$scratch/diff"; then
    echo "FAILED: $name: standard error differs:"
    cat "$scratch/diff"
    failed=1
  fi
  if ! diff -u "$scratch/$name.calls" "$calls" >"$scratch/diff"; then
    echo "FAILED: $name: the calls differ:"
    cat "$scratch/diff"
    failed=1
  fi
}

packages="grader-test-missing-a grader-test-missing-b"
apt="-y -o Dpkg::Use-Pty=0"
update="apt-get $apt update (DEBIAN_FRONTEND=noninteractive)"
install="apt-get $apt install --no-install-recommends $packages (DEBIAN_FRONTEND=noninteractive)"
sudo_apt="sudo env DEBIAN_FRONTEND=noninteractive apt-get $apt"
hint="Install them as root (in a shell from 'su -' or 'sudo -i') and run this again:
    apt-get update && apt-get install -y --no-install-recommends $packages"
steps="Missing Debian packages: $packages
  updating the package lists ...
  installing them ...
need_packages returned"

printf '%s\n' "$steps" >"$scratch/root.err"
printf '%s\n' "$update" "$install" >"$scratch/root.calls"
run_case root 0 none no ok 0

printf '%s\n' "Missing Debian packages: $packages" "$hint" >"$scratch/no-sudo.err"
: >"$scratch/no-sudo.calls"
run_case no-sudo 1000 none no ok 1

printf '%s\n' "$steps" >"$scratch/nopasswd.err"
printf '%s\n' "sudo -n true" "$sudo_apt update" "$update" "$sudo_apt install --no-install-recommends $packages" \
  "$install" >"$scratch/nopasswd.calls"
run_case nopasswd 1000 nopasswd no ok 0

# A password is needed but there is no terminal to type it at.
printf '%s\n' "Missing Debian packages: $packages" "$hint" >"$scratch/no-terminal.err"
printf '%s\n' "sudo -n true" >"$scratch/no-terminal.calls"
run_case no-terminal 1000 refuses no ok 1

printf '%s\n' "Missing Debian packages: $packages" "Sorry, user may not run sudo." "$hint" \
  >"$scratch/refused.err"
printf '%s\n' "sudo -n true" "sudo -v -p [sudo] password for %u, to install Debian packages: " \
  >"$scratch/refused.calls"
run_case refused 1000 refuses terminal ok 1

printf '%s\n' "$steps" >"$scratch/accepted.err"
printf '%s\n' "sudo -n true" "sudo -v -p [sudo] password for %u, to install Debian packages: " \
  "$sudo_apt update" "$update" "$sudo_apt install --no-install-recommends $packages" "$install" \
  >"$scratch/accepted.calls"
run_case accepted 1000 accepts terminal ok 0

{
  printf '%s\n' "Missing Debian packages: $packages" "  updating the package lists ..." \
    "  installing them ..." "Could not install them; the end of apt's output (all of it in LOG):"
  for i in $(seq 186 199); do echo "  | Unpacking package $i ..."; done
  echo "  | E: Unable to locate package grader-test-missing-b"
  printf '%s\n' "$hint"
} >"$scratch/apt-fails.err"
printf '%s\n' "$update" "$install" >"$scratch/apt-fails.calls"
run_case apt-fails 0 none no fails-install 1
# The failed install's log is kept, with all of apt's output.
logs=("$scratch"/tmp/grader-apt-*.log)
if [ ${#logs[@]} -ne 1 ] || [ "$(grep -c Unpacking "${logs[0]}")" -ne 400 ]; then
  echo "FAILED: the failed install's log is not kept whole: ${logs[*]}"
  failed=1
fi
exit "$failed"
