#!/usr/bin/env bash
# Builds the Debian packages, uniform, libuniform-dev and (in a build with
# the Python module, PYTHON=1) python3-uniform, with CPack,
# holds them to lintian and checks what each one holds, installs them on
# this machine with dpkg, checks the program, its manual page and the CMake
# package from /usr (the library with uniform already gone again), then
# purges both. Packages for another architecture (a cross build's) are
# checked and held to lintian alike, with the dependencies that a system of
# their own architecture resolves, and not installed. Exits 77 (skipped) when it may not or must not touch the
# machine, or when lintian is missing once everything else has passed.
# Usage: deb_package_test.sh BUILD_DIR CONSUMER_SOURCE SANITISED(0|1) UNINSTALL [PYTHON(0|1)]
set -euo pipefail
build=$1 consumer=$2 sanitised=$3 uninstall=$4 python=${5:-0}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$sanitised" = 0 ] ||
  skip "sanitiser builds are never packaged (the package would need libasan)"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null || skip "not a Debian machine"

# Another run of this suite on the same machine waits here, so that two
# runs never install or remove the packages under each other. The lock is
# on dpkg's own folder, which every Debian machine has, so that no lock
# file is left behind.
exec 9</var/lib/dpkg
flock 9

packages=(uniform libuniform-dev)
[ "$python" = 1 ] && packages+=(python3-uniform)
# dpkg's state of a package: empty or not-installed when the machine has
# never had it or it was purged.
state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
installed() { [ "$(state "$1")" = installed ]; }
for p in "${packages[@]}"; do
  case $(state "$p") in
    "" | not-installed) ;;
    *) skip "package $p is on this machine ($(state "$p")); leaving it alone" ;;
  esac
done

tmp=$(mktemp -d)
chmod 755 "$tmp" # lintian reads the packages from here as nobody
# dpkg, waiting up to two minutes while apt or another dpkg holds its lock.
run_dpkg() {
  local tries=0
  until dpkg "$@" >"$tmp/dpkg.log" 2>&1; do
    if ! grep -q 'lock' "$tmp/dpkg.log" || [ $((tries += 1)) -gt 120 ]; then
      cat "$tmp/dpkg.log" >&2
      return 1
    fi
    sleep 1
  done
}
# Anything still installed was installed here: the check above skips
# when either package was on the machine before.
cleanup() {
  for p in "${packages[@]}"; do
    if [ -n "$(state "$p")" ] && [ "$(state "$p")" != not-installed ]; then
      run_dpkg --purge "$p" || true
    fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Under a umask of 002 an install makes group-writable folders, which the
# packages must not inherit.
(umask 002 && cd "$build" && cpack -G DEB -B "$tmp") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
all_debs=("$tmp"/*.deb)
[ ${#all_debs[@]} -eq ${#packages[@]} ] || fail "cpack made ${#all_debs[@]} packages: ${all_debs[*]}"
deb_of() {
  local d=("$tmp/$1"_*.deb)
  [ ${#d[@]} -eq 1 ] && [ -f "${d[0]}" ] || fail "no single $1 .deb"
  echo "${d[0]}"
}
deb=$(deb_of uniform)
dev_deb=$(deb_of libuniform-dev)

# --- Control fields.
for p in "${packages[@]}"; do
  d=$(deb_of "$p")
  [ "$(dpkg-deb -f "$d" Package)" = "$p" ] || fail "$d: package name"
  [ -n "$(dpkg-deb -f "$d" Maintainer)" ] || fail "$p: no maintainer"
  dpkg-deb -f "$d" | iconv -f UTF-8 -t UTF-8 >/dev/null ||
    fail "$p: the control fields are not UTF-8"
  # The extended description names the label as it is spelt, in UTF-8.
  dpkg-deb -f "$d" Description | tail -n +2 | grep -q $'N\xc3\x9aMERO' ||
    fail "$p: the extended description does not name NÚMERO"
done
version=$(dpkg-deb -f "$deb" Version)
[[ $version =~ ^[0-9.]+-[0-9]+$ ]] || fail "version $version has no Debian revision"
[ "$(dpkg-deb -f "$dev_deb" Version)" = "$version" ] || fail "the two versions differ"
[ "$(dpkg-deb -f "$deb" Section)" = text ] || fail "uniform: section"
[ "$(dpkg-deb -f "$dev_deb" Section)" = libdevel ] || fail "libuniform-dev: section"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "uniform: no dependency on libc6"
architecture=$(dpkg-deb -f "$deb" Architecture)
foreign=""
[ "$architecture" = "$(dpkg --print-architecture)" ] || foreign=1
# Names as the target system knows them: no cross package, no
# architecture qualifier.
case $(dpkg-deb -f "$deb" Depends) in
  *-cross* | *:*) fail "uniform: Depends $(dpkg-deb -f "$deb" Depends)" ;;
esac
# A static library and its header need nothing installed to be used.
relations=$(dpkg-deb -f "$dev_deb" Depends Pre-Depends Recommends)
[ -z "$relations" ] || fail "libuniform-dev has relations: $relations"

if [ "$python" = 1 ]; then
  py_deb=$(deb_of python3-uniform)
  [ "$(dpkg-deb -f "$py_deb" Version)" = "$version" ] || fail "python3-uniform: version"
  [ "$(dpkg-deb -f "$py_deb" Section)" = python ] || fail "python3-uniform: section"
  # The Python it was built for, and the C++ runtime.
  py=$(/usr/bin/python3 -c 'import sys; print("%d.%d %d.%d" % (sys.version_info[:2] + (sys.version_info[0], sys.version_info[1] + 1)))')
  depends=$(dpkg-deb -f "$py_deb" Depends)
  [[ $depends == *"python3 (>= ${py% *}~), python3 (<< ${py#* })"* ]] ||
    fail "python3-uniform: Depends $depends"
  [[ $depends == *libstdc++6* ]] || fail "python3-uniform: no libstdc++6 in $depends"
  for script in postinst:py3compile prerm:py3clean; do
    dpkg-deb --info "$py_deb" "${script%:*}" | grep -q "${script#*:} -p python3-uniform" ||
      fail "python3-uniform: ${script%:*} does not run ${script#*:}"
  done
fi

# --- What each package holds.
list() { dpkg-deb -c "$1" | awk '{ sub(/^\.\//, "", $6); print $6 }' | grep -v '/$'; }
for p in "${packages[@]}"; do list "$(deb_of "$p")" >"$tmp/$p.files"; done
holds() { grep -qx "$2" "$tmp/$1.files" || fail "$1 does not hold $2"; }
lacks() { ! grep -q "$2" "$tmp/$1.files" || fail "$1 holds $(grep "$2" "$tmp/$1.files")"; }

holds uniform usr/bin/uniform
holds uniform usr/share/man/man1/uniform.1.gz
lacks uniform '^usr/include/\|^usr/lib/'
lacks uniform '^usr/share/man/.*[^z]$' # a page not compressed
# Every program comes with its manual page.
while read -r f; do
  holds uniform "usr/share/man/man1/${f#usr/bin/}.1.gz"
done < <(grep '^usr/bin/' "$tmp/uniform.files")

holds libuniform-dev usr/include/uniform/normalise.h
holds libuniform-dev usr/lib/libuniform.a
for f in uniformConfig uniformConfigVersion uniformTargets; do
  holds libuniform-dev "usr/lib/cmake/uniform/$f.cmake"
done
lacks libuniform-dev '^usr/bin/\|^usr/share/man/'

if [ "$python" = 1 ]; then
  site=usr/lib/python3/dist-packages/uniform
  ext=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
  for f in __init__.py __init__.pyi __main__.py py.typed "_uniform$ext"; do
    holds python3-uniform "$site/$f"
  done
  lacks python3-uniform '__pycache__\|\.pyc$\|^usr/bin/\|^usr/include/'
fi

for p in "${packages[@]}"; do
  holds "$p" "usr/share/doc/$p/copyright"
  holds "$p" "usr/share/doc/$p/changelog.Debian.gz"
  dpkg-deb -x "$(deb_of "$p")" "$tmp/root-$p"
done

# Every folder 0755 and every file 0644, but the programs 0755, all root's.
for d in "${all_debs[@]}"; do dpkg-deb -c "$d"; done | awk '
  $2 != "root/root" { print "owner " $2 ": " $6 }
  /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }
  /^-/ && $1 != ($6 ~ /^\.\/usr\/bin\// ? "-rwxr-xr-x" : "-rw-r--r--") { print "mode " $1 ": " $6 }
' >"$tmp/modes"
[ ! -s "$tmp/modes" ] || fail "ownership or permissions: $(cat "$tmp/modes")"

file -b "$tmp/root-uniform/usr/bin/uniform" | grep -q ', stripped' ||
  fail "the program is not stripped: $(file -b "$tmp/root-uniform/usr/bin/uniform")"
if [ "$python" = 1 ]; then
  so=$tmp/root-python3-uniform/$site/_uniform$ext
  file -b "$so" | grep -q ', stripped' || fail "the module is not stripped: $(file -b "$so")"
fi

# gzip -9n: no file name and no time stamp in the header, so the same
# sources make the same bytes; and the text must be the source's own.
gzipped_from() {
  local gz=$1 source=$2 flags mtime
  read -r flags mtime < <(od -An -tu1 -j3 -N5 "$gz" |
    awk '{ print $1, $2 + $3 + $4 + $5 }')
  [ $((flags & 8)) -eq 0 ] || fail "$gz stores a file name (not gzip -n)"
  [ "$mtime" -eq 0 ] || fail "$gz stores a time stamp (not gzip -n)"
  gzip -dc "$gz" | cmp -s - "$source" || fail "$gz is not $source"
}
while read -r f; do
  gzipped_from "$tmp/root-uniform/$f" "$source_dir/man/$(basename "$f" .gz)"
done < <(grep '^usr/share/man/' "$tmp/uniform.files")
for p in "${packages[@]}"; do
  doc=$tmp/root-$p/usr/share/doc/$p
  gzipped_from "$doc/changelog.Debian.gz" "$source_dir/packaging/changelog"
  cmp -s "$doc/copyright" "$source_dir/packaging/copyright" ||
    fail "$p: copyright is not packaging/copyright"
  [ "$(gzip -dc "$doc/changelog.Debian.gz" | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')" = \
    "$version" ] || fail "$p: the changelog's latest entry is not $version"
done
head -n 1 "$source_dir/packaging/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"

# Between them the packages hold all that `cmake --install` installs, with
# the manual pages compressed, and beyond it only Debian's own files.
cmake --install "$build" --prefix "$tmp/plain" >"$tmp/install.log"
(cd "$tmp/plain" && find . -type f | sed 's|^\./|usr/|; s|^\(usr/share/man/.*\)|\1.gz|') |
  sed 's|^usr/lib/python3\.[0-9]*/dist-packages/|usr/lib/python3/dist-packages/|' |
  sort >"$tmp/plain.files"
for p in "${packages[@]}"; do cat "$tmp/$p.files"; done |
  grep -v '^usr/share/doc/\|^usr/share/lintian/overrides/' | sort >"$tmp/packaged.files"
diff "$tmp/plain.files" "$tmp/packaged.files" >"$tmp/files.diff" ||
  fail "packages and cmake --install differ (< install only, > packages only):
$(cat "$tmp/files.diff")"

# --- lintian. It unpacks what it checks, and warns against doing that as
# root: it runs as nobody, which needs nothing more here. Its exit status
# would count the overridden tags that --show-overrides lists, so it only
# reports here and the errors and warnings are read from what it prints.
no_lintian=""
if command -v lintian >/dev/null; then
  # Its temporary files, some of which it leaves behind (mldbm-elf-*), go
  # in a folder of the test's own, which goes with it.
  mkdir "$tmp/lintian-tmp"
  lint=(env "TMPDIR=$tmp/lintian-tmp" lintian --fail-on none --show-overrides
    "${all_debs[@]}")
  if id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then
    chown nobody "$tmp/lintian-tmp"
    lint=(runuser -u nobody -- "${lint[@]}")
  fi
  # From the packages' own folder: nobody may not enter the build tree (a
  # clone in a home folder of mode 0700), and lintian starts in its folder.
  (cd "$tmp" && "${lint[@]}") >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log" >&2; fail "lintian did not run"; }
  echo "lintian:"
  sed 's/^/  /' "$tmp/lintian.log"
  ! grep -q '^[EW]: ' "$tmp/lintian.log" || fail "lintian found errors or warnings"
else
  no_lintian=1
fi

# --- Installed.
if [ -n "$foreign" ]; then
  echo "Debian packages for $architecture: ok (not installed: this machine is $(dpkg --print-architecture))"
  [ -z "$no_lintian" ] ||
    skip "lintian is not installed (scripts/install-deps installs it); all else passed"
  exit 0
fi
run_dpkg --install "${all_debs[@]}" || fail "dpkg --install failed"
for p in "${packages[@]}"; do installed "$p" || fail "$p not installed"; done

printf 'site www.a.b mail a@b 42\n' >"$tmp/in.txt"
want=$'site SITE mail E-MAIL N\xdaMERO'
[ "$(/usr/bin/uniform "$tmp/in.txt")" = "Sentence 1" ] || fail "progress"
[ "$(cat "$tmp/in.txt.uniform")" = "$want" ] || fail "installed program output"
[ "$(/usr/bin/uniformcat <"$tmp/in.txt")" = "$want" ] || fail "installed filter output"

if command -v man >/dev/null; then
  [ "$(man -w uniform)" = /usr/share/man/man1/uniform.1.gz ] ||
    fail "man -w uniform: $(man -w uniform 2>&1)"
  [ "$(man -w uniformcat)" = /usr/share/man/man1/uniformcat.1.gz ] ||
    fail "man -w uniformcat: $(man -w uniformcat 2>&1)"
fi

if [ "$python" = 1 ]; then
  # Debian's Python finds the module from anywhere, python3 -m uniform is
  # uniformcat, and the byte-code is made at install time.
  [ "$(cd "$tmp" && /usr/bin/python3 -c 'import uniform; print(uniform.__file__)')" = \
    "/$site/__init__.py" ] || fail "python3 does not import the packaged module"
  [ "$(cd "$tmp" && /usr/bin/python3 -m uniform <"$tmp/in.txt")" = "$want" ] ||
    fail "python3 -m uniform from the package"
  [ "$(cd "$tmp" && /usr/bin/python3 -c 'import sys, uniform
sys.stdout.buffer.write(uniform.normalise(open(sys.argv[1], "rb").read()))' "$tmp/in.txt")" = "$want" ] ||
    fail "uniform.normalise from the package"
  compgen -G "/$site/__pycache__/__init__.*.pyc" >/dev/null ||
    fail "py3compile made no byte-code"
  run_dpkg --purge python3-uniform || fail "dpkg --purge python3-uniform failed"
  [ ! -e "/$site" ] || fail "left behind by python3-uniform: $(find "/$site")"
fi

# The uninstall script for `cmake --install` leaves the packages' files to
# the package manager, whichever of them holds a file.
refused() {
  if "$uninstall" /usr >"$tmp/uninstall.log" 2>&1; then
    fail "scripts/uninstall /usr removed the packages' files"
  fi
  grep -q 'belong to an installed Debian package' "$tmp/uninstall.log" ||
    fail "scripts/uninstall refused for another reason: $(cat "$tmp/uninstall.log")"
  local f
  for f in "$@"; do
    grep -qx "  $f" "$tmp/uninstall.log" ||
      fail "scripts/uninstall did not name $f: $(cat "$tmp/uninstall.log")"
    [ -f "$f" ] || fail "scripts/uninstall /usr removed $f"
  done
}
refused /usr/bin/uniform /usr/bin/uniformcat /usr/include/uniform/normalise.h \
  /usr/lib/libuniform.a

# The library on its own: with uniform purged, libuniform-dev alone is
# what find_package(uniform) finds in /usr.
run_dpkg --purge uniform || fail "dpkg --purge uniform failed"
installed libuniform-dev || fail "purging uniform removed libuniform-dev"
for f in /usr/bin/uniform /usr/bin/uniformcat /usr/share/man/man1/uniform.1.gz \
  /usr/share/man/man1/uniformcat.1.gz /usr/share/doc/uniform; do
  [ ! -e "$f" ] || fail "left behind by uniform: $f"
done
refused /usr/include/uniform/normalise.h /usr/lib/libuniform.a

cmake -S "$consumer" -B "$tmp/consumer" -G Ninja >"$tmp/consumer.log" 2>&1 &&
  cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1 ||
  { cat "$tmp/consumer.log" >&2; fail "consumer against /usr"; }
grep -q 'uniform_DIR:PATH=/usr/lib/cmake/uniform' "$tmp/consumer/CMakeCache.txt" ||
  fail "consumer did not use the package in /usr"
[ "$("$tmp/consumer/consumer" <"$tmp/in.txt" 2>/dev/null)" = "$want" ] ||
  fail "consumer output"

run_dpkg --purge libuniform-dev || fail "dpkg --purge libuniform-dev failed"
for p in "${packages[@]}"; do
  case $(state "$p") in
    "" | not-installed) ;;
    *) fail "$p is still on the machine: $(state "$p")" ;;
  esac
done
for f in /usr/lib/libuniform.a /usr/include/uniform /usr/lib/cmake/uniform \
  /usr/share/doc/libuniform-dev /usr/share/lintian/overrides/uniform \
  /usr/share/lintian/overrides/libuniform-dev; do
  [ ! -e "$f" ] || fail "left behind: $f"
done

[ -z "$no_lintian" ] ||
  skip "lintian is not installed (scripts/install-deps installs it); all else passed"
echo "Debian packages: ok"
