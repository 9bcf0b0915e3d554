#!/usr/bin/env bash
# Installs the build into a fresh prefix with `cmake --install`, checks the
# installed files and program, then builds and runs the consumer project
# against the installed package.
# With PYTHON_DIR (the Python package's folder under the prefix, when the
# build has the module) it checks the module as Debian's Python imports it.
# Usage: install_test.sh BUILD_DIR CONSUMER_SOURCE CXX CXX_FLAGS LINK_FLAGS BUILD_TYPE UNINSTALL [PYTHON_DIR]
set -euo pipefail
build=$1 consumer=$2 cxx=$3 cxx_flags=$4 link_flags=$5 build_type=$6
uninstall=$7 python_dir=${8:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
source "$(dirname "$0")/support/launcher.sh"
launched=$tmp/launched

for f in bin/uniform bin/uniformcat share/man/man1/uniform.1 \
  share/man/man1/uniformcat.1 include/uniform/normalise.h \
  lib/libuniform.a lib/cmake/uniform/uniformConfig.cmake \
  lib/cmake/uniform/uniformConfigVersion.cmake \
  lib/cmake/uniform/uniformTargets.cmake; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

# The library holds the library alone: nothing that only a program runs.
program_symbols=$(nm -C --defined-only "$prefix/lib/libuniform.a" |
  grep -E ' uniform::(uniform|uniformcat|utf8_warning)\(|prepare_process|install_signal_handlers|write_error_line' || true)
[ -z "$program_symbols" ] ||
  fail "the installed library holds the programs' code: $program_symbols"

# Latin-1 input with a site, an e-mail, numbers, a zero byte and no final
# newline; the expected bytes are written out by hand.
printf 'Ver www.x.y ou 12:30, fim.\nana@x.pt S\xe3o 1,5\0\n\nEm 2005.' >"$tmp/in.txt"
printf 'Ver SITE ou N\xdaMERO:N\xdaMERO, fim.\nE-MAIL S\xe3o N\xdaMERO\n\nEm N\xdaMERO.\n' >"$tmp/want"

progress=$("$(through_launcher "$launched" "$prefix/bin/uniform")" "$tmp/in.txt")
[ "$progress" = $'Sentence 1\nSentence 2\nSentence 3\nSentence 4' ] ||
  fail "installed program printed: $progress"
cmp "$tmp/in.txt.uniform" "$tmp/want" || fail "installed program output"
"$(through_launcher "$launched" "$prefix/bin/uniformcat")" <"$tmp/in.txt" | cmp - "$tmp/want" ||
  fail "installed filter output"

if [ -n "$python_dir" ]; then
  # From outside any source tree, with nothing but the prefix's folder.
  got=$(cd "$tmp" && PYTHONPATH="$prefix/$python_dir" PYTHONNOUSERSITE=1 \
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, uniform
assert uniform.__file__.startswith(sys.argv[1]), uniform.__file__
sys.stdout.buffer.write(uniform.normalise(open(sys.argv[2], "rb").read()) + b"\n")
' "$prefix/$python_dir/uniform/" "$tmp/in.txt" | cmp - "$tmp/want" && echo ok) ||
    fail "the installed Python module"
  [ "$got" = ok ] || fail "the installed Python module"
  for f in __init__.py __init__.pyi __main__.py py.typed; do
    [ -f "$prefix/$python_dir/uniform/$f" ] || fail "not installed: $python_dir/uniform/$f"
  done
fi

# The consumer is built as this build was, so that a sanitised library
# links with its runtime.
cmake -S "$consumer" -B "$tmp/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
  -DCMAKE_BUILD_TYPE="$build_type" >"$tmp/configure.log" ||
  { cat "$tmp/configure.log" >&2; fail "consumer does not configure"; }
cmake --build "$tmp/consumer" >"$tmp/build.log" ||
  { cat "$tmp/build.log" >&2; fail "consumer does not build"; }

"$(through_launcher "$launched" "$tmp/consumer/consumer")" <"$tmp/in.txt" >"$tmp/got" 2>"$tmp/count"
cmp "$tmp/got" "$tmp/want" || fail "consumer output differs"
[ "$(cat "$tmp/count")" = "sentences: 4" ] ||
  fail "consumer counted: $(cat "$tmp/count")"

# The package refuses a consumer that needs the next major version.
if cmake -S "$consumer" -B "$tmp/too-new" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DUNIFORM_WANTED_VERSION=2.0 \
  >"$tmp/too-new.log" 2>&1; then
  fail "find_package(uniform 2.0) accepted version 1"
fi
grep -q 'compatible with requested version "2.0"' "$tmp/too-new.log" ||
  fail "refused for another reason than the version"

# scripts/uninstall removes every file the install made, its own folders
# and the cmake folder it emptied, and nothing else that the prefix holds.
mkdir -p "$prefix/include/other"
echo keep >"$prefix/bin/other-program"
echo keep >"$prefix/include/other/other.h"
"$uninstall" "$prefix" >"$tmp/uninstall.log" || fail "uninstall failed"
left=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./bin/other-program ./include/other/other.h " ] ||
  fail "after uninstall the prefix holds: $left"
[ ! -e "$prefix/include/uniform" ] && [ ! -e "$prefix/lib/cmake" ] &&
  { [ -z "$python_dir" ] || [ ! -e "$prefix/$python_dir/uniform" ]; } ||
  fail "uninstall left the project's folders"
echo "install and consumer: ok"
