# Sourced by the scripts: makes sure the Debian packages that a command needs
# are on the machine, installing the missing ones when it may (as root, or
# through sudo, asked once, which may want a password at the terminal) and
# otherwise saying how to install them. apt's own output goes to a log, kept
# when the install fails; the terminal gets one line a step.
#
#   need_packages PACKAGE...   installs those not yet installed

# How to install the packages by hand: the same for a root shell reached by
# su or by sudo, and one whole command line, since "sudo apt-get update &&
# apt-get install" would run the second apt-get as the user.
install_hint() {
  echo "Install them as root (in a shell from 'su -' or 'sudo -i') and run this again:" >&2
  echo "    apt-get update && apt-get install -y --no-install-recommends $*" >&2
}

# Whether sudo may run apt-get here: without a password, or with one typed at
# the terminal, asked for once.
may_sudo() {
  command -v sudo >/dev/null || return 1
  sudo -n true 2>/dev/null && return 0
  [ -t 0 ] || return 1
  sudo -v -p "[sudo] password for %u, to install Debian packages: "
}

# One step of the install, its output into need_packages' log: LABEL COMMAND...
apt_step() {
  echo "  $1 ..." >&2
  shift
  "$@" >>"$log" 2>&1 </dev/null && return 0
  echo "Could not install them; the end of apt's output (all of it in $log):" >&2
  tail -n 15 "$log" | sed 's/^/  | /' >&2
  install_hint "${missing[@]}"
  exit 1
}

need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Missing Debian packages: ${missing[*]}" >&2
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o Dpkg::Use-Pty=0)
  if [ "$(id -u)" -ne 0 ]; then
    if ! may_sudo; then
      install_hint "${missing[@]}"
      exit 1
    fi
    apt=(sudo "${apt[@]}")
  fi
  local log
  log="$(mktemp "${TMPDIR:-/tmp}/grader-apt-XXXXXX.log")"
  apt_step "updating the package lists" "${apt[@]}" update
  apt_step "installing them" "${apt[@]}" install --no-install-recommends "${missing[@]}"
  rm -f "$log"
}

# The lists hold one package a line, each with what it is for, so that
# additions merge.

# Building and running the grader and the gradkit tool.
BUILD_PACKAGES=(
  cmake
  make
  g++
  libcli11-dev
  libfmt-dev
  nlohmann-json3-dev
  libutf8proc-dev # the Unicode categories of the shown text
  bubblewrap      # the sandbox of gradkit run
  libseccomp-dev  # the system-call filter of its boxes
  gcc             # gradkit compile: C, and the linker of every compiled language
  python3         # gradkit compile: Python 3
)

# The tests, besides the build.
TEST_PACKAGES=(
  libgtest-dev
  parallel # the tool's distribution tests
  dpkg-dev # cpack's Debian package
  file     # cpack's Debian package
  poppler-utils # pdftotext: the results page as printed by the browser tests
  fp-compiler   # gradkit compile's Pascal, in the compile tests
)

# The proof of the recipes beyond one machine (scripts/run-cluster-proof,
# which alone installs them, their services kept from starting).
CLUSTER_PACKAGES=(
  slurm-wlm
  munge
  openssh-server
  openssh-client
  parallel
)

# The sanitizer and fuzzing builds: the release's default clang and its
# runtime libraries.
CLANG_PACKAGES=(
  clang
  libclang-rt-dev
)
