#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# unprivileged.sh ROOT_LOG PPC_BUILD TARBALL: as root, runs the suites again
# as an ordinary user: the README's test command natively, in a clone of
# HEAD that the user owns, as a developer does where user namespaces are
# allowed; the main suite under qemu-ppc; and the README's test command
# under fakeroot, as a packager does, in the unpacked release TARBALL.
# with_services.sh then lays the private services database inside a user
# namespace; where it cannot, the tests that need it fail, so each run must
# pass. The native run must also pass every test that passed in root's run
# of the README's test command (ROOT_LOG, its output), but the one that
# only real root runs.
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
root_log=$1
mkdir "$stage/ppc"
cp "$2/tests/krb5_test" "$2"/lib/krb5/libkrb5.so.* "$stage/ppc/"
cp tests/with_services.sh "$stage/"
tree="$stage/source tree" clone="$stage/clone"
mkdir "$tree"
tar -xzf "$3" -C "$tree" --strip-components=1
git clone -q . "$clone"
mkdir "$stage/home" "$stage/scratch files"
chmod -R a+rX "$stage"
chown -R "$user" "$tree" "$clone" "$stage/home" "$stage/scratch files"

run() { # WHAT COMMAND...: the last lines that tell, all of them on failure;
  # the whole output in $stage/out
  local what=$1
  shift
  (cd "$stage" && runuser -u "$user" -- \
    env HOME="$stage/home" TMPDIR="$stage/scratch files" "$@") >"$stage/out" 2>&1 ||
    { cat "$stage/out"; echo "unprivileged: $what: FAILED" >&2; return 1; }
  echo "$what:"
  grep -E '^\[  (PASSED|SKIPPED) *\]|tests passed|\((Skipped|Disabled)\)$' "$stage/out"
}
run "README test command natively" sh -c 'cd "$1" && cmake --workflow --preset default' sh "$clone"
# .ci/verdict.sh's, where a test feeds it a skip and a test not made; in a
# subshell, as its run is not this script's.
if ! missing=$(. .ci/verdict.sh && not_run_beyond "$root_log" "$stage/out" \
                 with_services.plain_namespace_first); then
  printf 'unprivileged: passed as root, not as %s:\n%s\n' "$user" "$missing" >&2
  exit 1
fi
echo "README test command natively: every test that passed as root passed (but the real root's own)"
run qemu-ppc sh "$stage/with_services.sh" /dev/null \
  qemu-ppc -L /usr/powerpc-linux-gnu -E LD_LIBRARY_PATH="$stage/ppc" \
  -E KRB5_TEST_EMULATOR=qemu-ppc "$stage/ppc/krb5_test" --gtest_brief=1
run "README test command under fakeroot" \
  fakeroot sh -c 'cd "$1" && cmake --workflow --preset default' sh "$tree"
echo "unprivileged: ok"
