#!/usr/bin/env bash
# Installs the Python module with pip from a copy of the source tree, as a
# user does, into a new virtual environment of Debian's python3-venv that
# sees the system's packages and no package index, then imports it from
# outside any source tree and runs it as uniformcat.
# Usage: python_pip_install_test.sh SOURCE_DIR UNIFORMCAT
set -euo pipefail
source_dir=$1 uniformcat=$2

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

/usr/bin/python3 -c 'import ensurepip, venv' 2>/dev/null ||
  skip "python3-venv is not installed (scripts/install-deps installs it)"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The files the repository holds, without any build folder; where git is
# missing (a tree unpacked or cloned elsewhere), the tree less build/.
mkdir "$tmp/src"
if command -v git >/dev/null && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  # A file that another test makes and removes meanwhile may be gone by the
  # time tar reads it.
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar -cf - --no-recursion --ignore-failed-read 2>/dev/null) |
    tar -xf - -C "$tmp/src"
else
  (cd "$source_dir" && tar -cf - --exclude=./build --exclude=./.git .) |
    tar -xf - -C "$tmp/src"
fi

/usr/bin/python3 -m venv --system-site-packages "$tmp/venv" >"$tmp/venv.log" 2>&1 ||
  { cat "$tmp/venv.log" >&2; fail "python3 -m venv"; }
py=$tmp/venv/bin/python
# setuptools needs wheel to build one; Debian has it as a wheel file.
if ! "$py" -c 'import wheel' 2>/dev/null; then
  "$py" -m pip install --no-index /usr/share/python-wheels/wheel-*.whl \
    >"$tmp/wheel.log" 2>&1 || { cat "$tmp/wheel.log" >&2; fail "installing wheel"; }
fi
(cd "$tmp/src" && "$py" -m pip install --no-build-isolation --no-index .) \
  >"$tmp/pip.log" 2>&1 || { tail -n 40 "$tmp/pip.log" >&2; fail "pip install"; }

cd "$tmp"
where=$("$py" -c 'import uniform; print(uniform.__file__)')
[[ $where == "$tmp/venv/lib/python3."*"/site-packages/uniform/__init__.py" ]] ||
  fail "imported from $where"
[ "$("$py" -c 'import uniform; print(uniform.normalise("ligue 12"), uniform.__version__)')" = \
  "ligue NÚMERO $(sed -n 's/^project(uniform VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "the installed module's result or version"
printf 'Ver www.x.y ou 12:30, fim.\nsem fim 3' >in.txt
"$py" -m uniform in.txt | cmp - <("$uniformcat" in.txt) || fail "python -m uniform"
for f in __init__.pyi py.typed; do
  [ -f "$(dirname "$where")/$f" ] || fail "not installed: $f"
done
"$py" -m pip uninstall -y uniform >"$tmp/uninstall.log" 2>&1 || fail "pip uninstall"
! "$py" -c 'import uniform' 2>/dev/null || fail "still importable after pip uninstall"
echo "pip install: ok"
