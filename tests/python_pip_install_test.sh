#!/usr/bin/env bash
# Installs the Python module with pip from a copy of the source tree, as a
# user does and exactly as docs/python.md says, into a new virtual
# environment of Debian's python3-venv that sees the system's packages and
# no package index; checks that the install leaves the tree as it was, then
# imports the module from outside any source tree and runs it as uniformcat.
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

# What the install may change: nothing. With git, the copy is a repository
# of one commit that holds every file, so that git status shows anything
# made, changed or removed, ignored files included.
has_git=""
if command -v git >/dev/null; then
  git -C "$tmp/src" init -q && git -C "$tmp/src" add -A &&
    git -C "$tmp/src" -c user.name=test -c user.email=test@invalid \
      -c commit.gpgsign=false commit -q -m copy
  has_git=1
fi
listing() { (cd "$tmp/src" && find . -path ./.git -prune -o -print | LC_ALL=C sort); }
before=$(listing)

# The commands of docs/python.md, as written there, with the environment
# in this test's folder in place of the home folder.
venv=$tmp/uniform-venv
(cd "$tmp/src" && /usr/bin/python3 -m venv --system-site-packages "$venv") \
  >"$tmp/venv.log" 2>&1 || { cat "$tmp/venv.log" >&2; fail "python3 -m venv"; }
py=$venv/bin/python
"$py" -c 'import wheel' 2>/dev/null ||
  skip "python3-wheel is not installed (scripts/install-deps installs it)"
(cd "$tmp/src" && "$venv/bin/pip" install --no-build-isolation --no-index .) \
  >"$tmp/pip.log" 2>&1 || { tail -n 40 "$tmp/pip.log" >&2; fail "pip install"; }

made=$(comm -3 <(echo "$before") <(listing))
[ -z "$made" ] || fail "pip install changed the files of the source tree:"$'\n'"$made"
if [ -n "$has_git" ]; then
  status=$(git -C "$tmp/src" status --porcelain --ignored)
  [ -z "$status" ] || fail "git status after pip install:"$'\n'"$status"
fi

cd "$tmp"
where=$("$py" -c 'import uniform; print(uniform.__file__)')
[[ $where == "$venv/lib/python3."*"/site-packages/uniform/__init__.py" ]] ||
  fail "imported from $where"
[ "$("$py" -c 'import uniform; print(uniform.normalise("ligue 12"), uniform.__version__)')" = \
  "ligue NÚMERO $(cat "$tmp/src/VERSION")" ] ||
  fail "the installed module's result or version"
printf 'Ver www.x.y ou 12:30, fim.\nsem fim 3' >in.txt
"$py" -m uniform in.txt | cmp - <("$uniformcat" in.txt) || fail "python -m uniform"
# The metadata that pip show gives a user, from pyproject.toml, with the
# read-me as the long description.
"$py" - "$tmp/src/README.md" <<'EOF' || fail "the installed metadata"
import importlib.metadata, pathlib, sys
meta = importlib.metadata.metadata("uniform")
for field in ("Summary", "License", "Author-email", "Requires-Python"):
    assert meta.get(field), f"no {field}"
assert "Normalise" in meta["Summary"], meta["Summary"]
assert "All rights reserved" in meta["License"], meta["License"]
classifiers = meta.get_all("Classifier") or []
for wanted in ("License :: Other/Proprietary License", "Typing :: Typed"):
    assert wanted in classifiers, classifiers
assert meta["Description-Content-Type"] == "text/markdown"
readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
assert meta.get_payload().strip() == readme.strip(), "long description"
EOF
for f in __init__.pyi py.typed; do
  [ -f "$(dirname "$where")/$f" ] || fail "not installed: $f"
done
"$py" -m pip uninstall -y uniform >"$tmp/uninstall.log" 2>&1 || fail "pip uninstall"
! "$py" -c 'import uniform' 2>/dev/null || fail "still importable after pip uninstall"
echo "pip install: ok"
