# Sourced by the scripts: makes sure the Debian packages that the build needs
# are on the machine, installing the missing ones when it may (as root or
# through sudo) and otherwise saying which to install.
#
#   need_packages PACKAGE...   installs those not yet installed

need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local apt=(apt-get)
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      apt=(sudo apt-get)
    else
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Install them with: sudo apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing Debian packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${apt[@]}" update -qq >&2
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The packages every build needs.
BUILD_PACKAGES=(cmake make g++ libgtest-dev libcli11-dev libfmt-dev nlohmann-json3-dev)
# The sanitizer and fuzzing builds use clang and its runtime libraries.
CLANG_PACKAGES=(clang libclang-rt-14-dev)
