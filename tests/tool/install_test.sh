#!/usr/bin/env bash
# cmake --install puts gradkit into the prefix's bin/, the grader as
# lib/gradkit/grader and the box's launcher as lib/gradkit/box-start, the man
# pages and the READMEs, every program stripped;
# gradkit place links the installed grader into a copy of the example
# contest, which the installed programs check and grade as the built ones
# do; cpack -G DEB with the build's package settings makes a Debian package
# of the same files.
#
#   tests/tool/install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
source="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/gradkit-install-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; exit 1; }
installed=(bin/gradkit lib/gradkit/grader lib/gradkit/box-start)
for program in "${installed[@]}"; do
  [ -x "$prefix/$program" ] || fail "$program is not installed"
  if command -v readelf >/dev/null; then
    readelf -S "$prefix/$program" 2>/dev/null | grep -qE '\.symtab|\.debug_info' &&
      fail "$program is installed unstripped"
  fi
done
[ -e "$prefix/bin/grader" ] && fail "the grader is installed as bin/grader"
for file in share/man/man1/gradkit.1.gz share/man/man1/gradkit-grader.1.gz \
  share/doc/gradkit/README.md share/doc/gradkit/examples/README.md; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
cmp "$source/README.md" "$prefix/share/doc/gradkit/README.md" ||
  fail "share/doc/gradkit/README.md is not the README"
version="$("$prefix/bin/gradkit" --version)" || fail "gradkit --version failed"
zcat "$prefix/share/man/man1/gradkit.1.gz" | grep -qF "\"$version\"" ||
  fail "the man page does not carry the version $version"

contest="$scratch/contest"
cp -R "$source/examples/contest" "$contest"
chmod -R u+w "$contest"
(cd "$scratch" && "$prefix/bin/gradkit" place contest/data --task MACSKA >"$scratch/place.txt" 2>&1) ||
  { cat "$scratch/place.txt"; fail "the installed gradkit place failed"; }
[ "$(readlink "$contest/data/MACSKA.exe")" = "$prefix/lib/gradkit/grader" ] ||
  fail "gradkit place did not link MACSKA.exe to the installed grader: $(cat "$scratch/place.txt")"
(cd "$scratch" && "$prefix/bin/gradkit" check contest/data >"$scratch/check.txt" 2>&1) ||
  { cat "$scratch/check.txt"; fail "the installed gradkit check found the example data wrong"; }
grep -q "^task MACSKA, 14 tests: 0 errors" "$scratch/check.txt" ||
  { cat "$scratch/check.txt"; fail "the installed gradkit check did not check the placed task"; }
(cd "$scratch" && "$prefix/bin/gradkit" grade contest >"$scratch/grade.txt" 2>&1) ||
  { cat "$scratch/grade.txt"; fail "the installed gradkit grade did not grade every run"; }
for file in scores.csv tests.csv; do
  cmp "$source/examples/expected/results/$file" "$contest/results/report/$file" ||
    fail "the installed programs' $file differs from examples/expected/results/$file"
done
# The installed gradkit runs a program through the installed launcher (without
# the sandbox, which this test does not need to hold).
mkdir -p "$contest/contestants/launched"
printf '#!/bin/sh\necho ran > macska.ki\n' >"$contest/contestants/launched/MACSKA.exe"
chmod +x "$contest/contestants/launched/MACSKA.exe"
(cd "$scratch" && "$prefix/bin/gradkit" run contest --contestant launched --no-sandbox \
  >"$scratch/run.txt" 2>&1) || { cat "$scratch/run.txt"; fail "the installed gradkit run failed"; }
[ "$(cat "$contest/contestants/launched/MACSKA.ki1" 2>/dev/null)" = ran ] ||
  fail "the installed gradkit run did not run the program: $(cat "$scratch/run.txt")"

if command -v dpkg-deb >/dev/null; then
  # The package's settings are the build's; its files are taken from the
  # prefix installed above, so that packing never rebuilds the build tree
  # while other tests use it.
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$prefix;/usr" \
    >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
  package="$(ls "$scratch"/package/*.deb 2>/dev/null | head -n 1)"
  if [ -z "$package" ]; then
    fail "cpack made no .deb"
  else
    contents="$(dpkg-deb -c "$package")"
    for file in "${installed[@]}" share/man/man1/gradkit.1.gz share/man/man1/gradkit-grader.1.gz \
      share/doc/gradkit/README.md; do
      grep -q "\./usr/$file\$" <<<"$contents" || fail "the package lacks usr/$file"
    done
    grep -q "\./usr/bin/grader\$" <<<"$contents" && fail "the package puts grader on the PATH"
    section="$(sed -n 's/^GRADKIT_DEB_SECTION:STRING=//p' "$build/CMakeCache.txt")"
    maintainer="$(sed -n 's/^GRADKIT_DEB_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"
    [ "$(dpkg-deb -f "$package" Section)" = "$section" ] ||
      fail "the package's Section is not the build's setting $section"
    [ "$(dpkg-deb -f "$package" Maintainer)" = "$maintainer" ] ||
      fail "the package's Maintainer is not the build's setting $maintainer"
    [ "gradkit $(dpkg-deb -f "$package" Version)" = "$version" ] ||
      fail "the package's Version differs from gradkit --version ($version)"
    dpkg-deb -f "$package" Depends | grep -qF 'bubblewrap (>= 0.8.0)' ||
      fail "the package does not depend on bubblewrap 0.8.0 or later, the sandbox of gradkit run"
    dpkg-deb -f "$package" Depends | grep -qw libseccomp2 ||
      fail "the package does not depend on libseccomp2, the boxes' system-call filter"
  fi
else
  echo "dpkg-deb is not installed: the Debian package is not checked"
fi
exit $failed
