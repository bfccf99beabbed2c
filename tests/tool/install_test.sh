#!/usr/bin/env bash
# cmake --install puts grader and gradkit into a prefix, and the installed
# programs check and grade a copy of the example contest as the built ones
# do; cpack -G DEB with the build's package settings makes a Debian package
# holding both.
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
for program in grader gradkit; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not installed in bin/"
done

contest="$scratch/contest"
cp -R "$source/examples/contest" "$contest"
chmod -R u+w "$contest"
ln -s "$prefix/bin/grader" "$contest/data/macska.exe"
(cd "$scratch" && "$prefix/bin/gradkit" check contest/data >"$scratch/check.txt" 2>&1) ||
  { cat "$scratch/check.txt"; fail "the installed gradkit check found the example data wrong"; }
(cd "$scratch" && "$prefix/bin/gradkit" grade contest >"$scratch/grade.txt" 2>&1) ||
  { cat "$scratch/grade.txt"; fail "the installed gradkit grade did not grade every run"; }
for file in scores.csv tests.csv; do
  cmp "$source/examples/expected/results/$file" "$contest/results/$file" ||
    fail "the installed programs' $file differs from examples/expected/results/$file"
done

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
    for program in grader gradkit; do
      grep -q "\./usr/bin/$program\$" <<<"$contents" || fail "the package lacks usr/bin/$program"
    done
  fi
else
  echo "dpkg-deb is not installed: the Debian package is not checked"
fi
exit $failed
