#!/usr/bin/env bash
# Builds the Debian package with CPack, installs it on this machine with
# apt-get, checks the program, its manual page and the CMake package from
# /usr, then removes it again. Exits 77 (skipped) when it may not or must
# not touch the machine.
# Usage: deb_package_test.sh BUILD_DIR CONSUMER_SOURCE SANITISED(0|1) UNINSTALL
set -euo pipefail
build=$1 consumer=$2 sanitised=$3 uninstall=$4

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$sanitised" = 0 ] ||
  skip "sanitiser builds are never packaged (the package would need libasan)"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null || skip "not a Debian machine"

# Another run of this suite on the same machine waits here, so that two
# runs never install or remove the package under each other. The lock is
# on dpkg's own folder, which every Debian machine has, so that no lock
# file is left behind.
exec 9</var/lib/dpkg
flock 9

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' uniform 2>/dev/null)" = installed ]
}
installed && skip "a uniform package is already installed; leaving it alone"

tmp=$(mktemp -d)
chmod 755 "$tmp" # apt's download user reads the .deb from here
cleanup() {
  if installed; then apt-get remove -y -q uniform >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$tmp") >"$tmp/cpack.log" ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
debs=("$tmp"/uniform_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb made"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = uniform ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no dependency on libc6"

DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  -o DPkg::Lock::Timeout=120 "$deb" >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log" >&2; fail "apt-get install failed"; }
installed || fail "package not installed after apt-get install"

printf 'site www.a.b mail a@b 42\n' >"$tmp/in.txt"
[ "$(/usr/bin/uniform "$tmp/in.txt")" = "Sentence 1" ] || fail "progress"
[ "$(cat "$tmp/in.txt.uniform")" = $'site SITE mail E-MAIL N\xdaMERO' ] ||
  fail "installed program output"

if command -v man >/dev/null; then
  [ "$(man -w uniform)" = /usr/share/man/man1/uniform.1 ] ||
    fail "man -w uniform: $(man -w uniform 2>&1)"
fi

# The development part: find_package(uniform) from the system prefix.
cmake -S "$consumer" -B "$tmp/consumer" -G Ninja >"$tmp/consumer.log" 2>&1 &&
  cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1 ||
  { cat "$tmp/consumer.log" >&2; fail "consumer against /usr"; }
grep -q 'uniform_DIR:PATH=/usr/lib/cmake/uniform' "$tmp/consumer/CMakeCache.txt" ||
  fail "consumer did not use the package in /usr"
[ "$("$tmp/consumer/consumer" <"$tmp/in.txt" 2>/dev/null)" = \
  $'site SITE mail E-MAIL N\xdaMERO' ] || fail "consumer output"

# The uninstall script for `cmake --install` leaves the package's files to
# the package manager.
if "$uninstall" /usr >"$tmp/uninstall.log" 2>&1; then
  fail "scripts/uninstall /usr removed the package's files"
fi
grep -q 'belong to an installed Debian package' "$tmp/uninstall.log" ||
  fail "scripts/uninstall refused for another reason: $(cat "$tmp/uninstall.log")"
[ -f /usr/bin/uniform ] && [ -f /usr/include/uniform/normalise.h ] ||
  fail "scripts/uninstall /usr removed a file"

apt-get remove -y -q -o DPkg::Lock::Timeout=120 uniform >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log" >&2; fail "apt-get remove failed"; }
! installed || fail "still installed after apt-get remove"
for f in /usr/bin/uniform /usr/share/man/man1/uniform.1 /usr/lib/libuniform.a \
  /usr/include/uniform /usr/lib/cmake/uniform; do
  [ ! -e "$f" ] || fail "left behind: $f"
done
echo "Debian package: ok"
