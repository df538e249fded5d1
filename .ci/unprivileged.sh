#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# unprivileged.sh NATIVE_BUILD PPC_BUILD: as root, runs the main suite again as
# an ordinary user, natively and under qemu-ppc. with_services.sh then makes
# the private services database inside a user namespace; no test may skip
# for the want of it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "unprivileged: not root, so the normal runs were unprivileged already"
  exit 0
fi
user=nobody

# Copies of the test programs, the library and the wrapper, where the user can
# read them.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for arch in native ppc; do
  build=$1
  [ "$arch" = ppc ] && build=$2
  mkdir "$stage/$arch"
  cp "$build/tests/krb5_test" "$build"/lib/krb5/libkrb5.so.* "$stage/$arch/"
done
cp tests/with_services.sh "$stage/"
chmod -R a+rX "$stage"

run() { # ARCH COMMAND...
  local arch=$1 out
  shift
  out=$(cd "$stage" && runuser -u "$user" -- sh "$stage/with_services.sh" /dev/null "$@" \
    --gtest_brief=1 2>&1) || { echo "$out"; return 1; }
  echo "$out" | tail -n 3
  if grep -q 'no private services database' <<<"$out"; then
    echo "unprivileged: $arch: no private services database without root" >&2
    return 1
  fi
}
run native env LD_LIBRARY_PATH="$stage/native" "$stage/native/krb5_test"
run ppc qemu-ppc -L /usr/powerpc-linux-gnu -E LD_LIBRARY_PATH="$stage/ppc" \
  -E KRB5_TEST_EMULATOR=qemu-ppc "$stage/ppc/krb5_test"
echo "unprivileged: ok"
