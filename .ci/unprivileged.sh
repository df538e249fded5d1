#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# unprivileged.sh NATIVE_BUILD PPC_BUILD [TARBALL]: as root, runs the suites
# again as an ordinary user: the main suite natively and under qemu-ppc, and
# the README's test command under fakeroot, as a packager does, in the
# unpacked release TARBALL, or else in a copy of the tree.
# with_services.sh then lays the private services database inside a user
# namespace; where it cannot, the tests that need it fail, so each run must
# pass.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "unprivileged: not root, so the normal runs were unprivileged already"
  exit 0
fi
user=nobody

# Copies of the test programs, the library and the wrapper, and of the tree,
# where the user can read them; the tree, a home and scratch files where it
# can write them, at paths with spaces.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for arch in native ppc; do
  build=$1
  [ "$arch" = ppc ] && build=$2
  mkdir "$stage/$arch"
  cp "$build/tests/krb5_test" "$build"/lib/krb5/libkrb5.so.* "$stage/$arch/"
done
cp tests/with_services.sh "$stage/"
tree="$stage/source tree"
mkdir "$tree"
if [ -n "${3:-}" ]; then
  tar -xzf "$3" -C "$tree" --strip-components=1
else
  tar -cf - --exclude=./build . | tar -xf - -C "$tree"
fi
mkdir "$stage/home" "$stage/scratch files"
chmod -R a+rX "$stage"
chown -R "$user" "$tree" "$stage/home" "$stage/scratch files"

run() { # WHAT COMMAND...: the last lines that tell, all of them on failure
  local what=$1 out
  shift
  out=$(cd "$stage" && runuser -u "$user" -- \
        env HOME="$stage/home" TMPDIR="$stage/scratch files" "$@" 2>&1) ||
    { echo "$out"; echo "unprivileged: $what: FAILED" >&2; return 1; }
  echo "$what:"
  grep -E '^\[  (PASSED|SKIPPED) *\]|tests passed|\((Skipped|Disabled)\)$' <<<"$out"
}
run native sh "$stage/with_services.sh" /dev/null \
  env LD_LIBRARY_PATH="$stage/native" "$stage/native/krb5_test" --gtest_brief=1
run qemu-ppc sh "$stage/with_services.sh" /dev/null \
  qemu-ppc -L /usr/powerpc-linux-gnu -E LD_LIBRARY_PATH="$stage/ppc" \
  -E KRB5_TEST_EMULATOR=qemu-ppc "$stage/ppc/krb5_test" --gtest_brief=1
run "README test command under fakeroot" \
  fakeroot sh -c 'cd "$1" && cmake --workflow --preset default' sh "$tree"
echo "unprivileged: ok"
