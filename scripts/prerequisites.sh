# Sourced by the scripts: makes sure the Debian packages that the build needs
# are on the machine, installing the missing ones when it may (as root, or
# through sudo, which may ask for a password at the terminal) and otherwise
# saying how to install them.
#
#   need_packages PACKAGE...   installs those not yet installed

# How to install the packages by hand, for a user who cannot here.
install_hint() {
  echo "Install them as root, for instance with: su -c 'apt-get update && apt-get install -y $*'" >&2
  if command -v sudo >/dev/null; then
    echo "or, where you may use sudo: sudo apt-get install -y $*" >&2
  fi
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

  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
  if [ "$(id -u)" -ne 0 ]; then
    # A sudo that needs a password is used where a terminal can answer it.
    if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
      apt=(sudo "${apt[@]}")
    else
      echo "Missing Debian packages: ${missing[*]}" >&2
      install_hint "${missing[@]}"
      exit 1
    fi
  fi
  echo "Installing Debian packages: ${missing[*]}" >&2
  if ! "${apt[@]}" update -qq >&2 ||
    ! "${apt[@]}" install -y -qq --no-install-recommends \
      "${missing[@]}" >&2; then
    echo "Could not install: ${missing[*]}" >&2
    install_hint "${missing[@]}"
    exit 1
  fi
}

# The packages every build needs: the compiler and build tools, GoogleTest,
# the gradkit tool's libraries, GNU parallel for its distribution tests and
# dpkg-dev for its Debian package.
BUILD_PACKAGES=(cmake make g++ libgtest-dev libcli11-dev libfmt-dev nlohmann-json3-dev parallel dpkg-dev)
# The sanitizer and fuzzing builds use the release's default clang and its
# runtime libraries.
CLANG_PACKAGES=(clang libclang-rt-dev)
