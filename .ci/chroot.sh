#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# chroot.sh RELEASE: in a chroot of that Debian release, made with mmdebstrap
# from the archive as it is, a clone of HEAD runs the README's test command
# as root; in Debian 13, the package's build as a build daemon makes it, as
# an ordinary user; then dev (warnings as errors; the labels that the
# README's command leaves out, whose suite it ran already), asan and tsan.
# The ordinary user's run is Debian 13's alone: unstable's would run the
# same suite under proot again. Each goes on after another's failure, so
# that the log gives them all; any failure, or a package that cannot be
# installed, fails the script.
# As root, with mmdebstrap. A chroot may not make user namespaces, so the
# suites run as real root there, and as the ordinary user, who can make no
# namespace at all, they lay their files with proot, as in a package's build
# by sbuild. nscd is installed and kept from starting, as a build chroot has
# it: the tests start their own. /proc, /dev and /sys are mounted inside a
# private mount namespace, which takes them away with it: removing the
# chroot then cannot remove the machine's /dev. A PID namespace of its own
# ends everything in it when this script is stopped.
# KRB5_CHROOT_JOBS (2) is how many compilers and tests each preset runs.
set -euo pipefail
release=$1
jobs=${KRB5_CHROOT_JOBS:-2}

# What the suites need beyond the essential packages: the tools of the
# README's command and of dev's checks, the sanitizers' runtimes, the
# services database, mount for the tests' own database (unshare comes with
# util-linux, which is Essential) and proot for the ordinary user's, the
# backends the tests run under again, awk for the checks' scripts,
# dpkg-buildflags and make for the package's build. The C.UTF-8 locale
# comes with the C library.
packages=(
  cmake ninja-build g++ clang libclang-rt-dev clang-tidy cppcheck git python3
  libgtest-dev libbenchmark-dev pkg-config netbase man-db groff mandoc binutils
  mount mawk valgrind abigail-tools reuse faketime proot nscd dpkg-dev make
)
# Where the release has them: unstable has no libnss-db (configure then
# leaves out the tests under it, saying so).
optional=(libnss-db)

if [ "${2:-}" = --inside ]; then
  cd /src
  # nscd's package would start it for the whole chroot.
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
  chmod 755 /usr/sbin/policy-rc.d
  for p in "${optional[@]}"; do
    if apt-cache show "$p" >/dev/null 2>&1; then
      packages+=("$p")
    else
      echo "$release: $p is not in the archive"
    fi
  done
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
       "${packages[@]}" >/logs/install.log 2>&1; then
    cat /logs/install.log
    bad=()
    for p in "${packages[@]}"; do
      apt-get install -s -q --no-install-recommends "$p" >/dev/null 2>&1 || bad+=("$p")
    done
    echo "$release: cannot install ${bad[*]:-the packages above}"
    exit 1
  fi
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
  # The package's build as a build daemon makes it (sbuild's unshare mode),
  # where the tests' rows of forks beside looking threads once hung: the
  # release tarball unpacked and built by .ci/debhelper.sh as nobody, who
  # can make no namespace in a chroot (proot then lays the tests' database),
  # in a PID namespace of its own, with Debian's flags hardened in full and
  # GCC's LTO, $jobs at a time; every test of the README's build (above) made
  # or left out, saying why.
  package_build() {
    local home=/home/package
    rm -rf "$home"
    mkdir -p "$home/tarball" "$home/source" "$home/home"
    git clone -q /src "$home/clone"
    cmake -DOUTPUT_DIR="$home/tarball" -P "$home/clone/cmake/Tarball.cmake"
    tar -xzf "$home"/tarball/krb5-*.tar.gz -C "$home/source" --strip-components=1
    # The README's tests, listed here: nobody may not run ctest in root's tree.
    (. "$(dirname "$0")/verdict.sh" && tests_of build/default) >"$home/reference.tests"
    chown -R nobody:nogroup "$home/source" "$home/home"
    unshare --pid --fork --mount --mount-proc runuser -u nobody -- env HOME="$home/home" \
      DEB_BUILD_OPTIONS="parallel=$jobs" DEB_BUILD_MAINT_OPTIONS="hardening=+all optimize=+lto" \
      bash /src/.ci/debhelper.sh "$home/source" "$home/reference.tests"
  }
  # run, preset and verdict (.ci/verdict.sh, where a test feeds them faults).
  verdict_name=$release verdict_logs=/logs verdict_shown=build/chroot-$release
  . "$(dirname "$0")/verdict.sh"
  run readme cmake --workflow --preset default
  if [ "$release" = trixie ]; then
    run package-user package_build
  fi
  # The readme run has this release's compiler's suite, and the checks that
  # read the sources alone: the unpacked tarball's suite is left out of the
  # release checks (Debian 13's package build runs it), and those checks out
  # of the sanitizers' runs.
  run dev preset dev -L '^(static|release)$' -E '^release\.distcheck\.tests$'
  for p in asan tsan; do
    run "$p" preset "$p" -LE '^(format|licence|ci)$'
  done
  verdict
fi

cd "$(dirname "$0")/.."
start=$SECONDS
# Each step's whole log, kept when the chroot is gone.
logs=$PWD/build/chroot-$release
rm -rf "$logs"
mkdir -p "$logs"
root=$(mktemp -d "/var/tmp/krb5-chroot-$release.XXXXXX")
chmod 755 "$root"
inside=
cleanup() {
  if [ -n "$inside" ]; then
    # unshare ignores TERM while it waits; its child, the namespace's first
    # process, takes every other one there with it.
    first=$(cat "/proc/$inside/task/$inside/children" 2>/dev/null || true)
    [ -z "$first" ] || kill -KILL $first 2>/dev/null || true
    wait "$inside" 2>/dev/null || true
  fi
  # The mounts went with their namespace; --one-file-system, should one not have.
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

options=(--variant=apt --skip=cleanup/apt/lists)
# Unstable's Release file may be past its Valid-Until on a machine whose
# archive is not refreshed as often as the file asks.
[ "$release" = unstable ] && options+=(--aptopt='Acquire::Check-Valid-Until "false"')
mmdebstrap -q "${options[@]}" "$release" "$root" >"$root.mmdebstrap.log" 2>&1 ||
  { cat "$root.mmdebstrap.log"; rm -f "$root.mmdebstrap.log"; echo "$release: mmdebstrap failed"; exit 1; }
rm -f "$root.mmdebstrap.log"
git clone -q . "$root/src"
echo "$release: chroot made in $((SECONDS - start)) s"

# Backgrounded, so that a signal reaches the trap at once.
unshare --mount --pid --fork --kill-child -- sh -c '
  root=$1 logs=$2
  shift 2
  # A mount point, which unshare -m needs its root to be.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mkdir "$root/logs"
  mount --bind "$logs" "$root/logs"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 "$@"' sh "$root" "$logs" KRB5_CHROOT_JOBS="$jobs" bash /src/.ci/chroot.sh "$release" --inside & inside=$!
status=0
wait "$inside" || status=$?
inside=
echo "$release: $((SECONDS - start)) s in all"
exit "$status"
