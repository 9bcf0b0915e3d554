#!/usr/bin/env bash
# The design document's file map and the source tree agree: every file
# under src/ is named in the map, and every name in the map matches a file.
# In the map's code block a line at the left margin names a folder, a line
# indented by two spaces lists that folder's files before its description
# (comma-separated, `name.*` for a header and its source), and a line
# indented further continues a description.
# Usage: file_map_test.sh DESIGN_DOC SOURCE_ROOT
set -euo pipefail
doc=$1 root=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

entries=$(awk '
  /^## / { map = ($0 == "## File map"); next }
  !map { next }
  /^```/ { code = !code; next }
  !code { next }
  /^[^ ]/ { dir = $1; next }
  /^  [^ ]/ {
    names = substr($0, 3); sub(/  .*/, "", names)
    n = split(names, list, /, */)
    for (i = 1; i <= n; i++) print dir list[i]
  }
' "$doc")
[ -n "$entries" ] || fail "no file map in $doc"

cd "$root"
shopt -s nullglob
named=()
while IFS= read -r entry; do
  # shellcheck disable=SC2206 # the entry's glob is meant to expand here
  matches=($entry)
  [ ${#matches[@]} -gt 0 ] || fail "the file map names $entry, which matches no file"
  named+=("${matches[@]}")
done <<<"$entries"

missing=$(comm -23 <(find src -type f ! -name CMakeLists.txt | sort) \
  <(printf '%s\n' "${named[@]}" | sort -u))
[ -z "$missing" ] || fail "files under src/ that the file map in $doc leaves out:
$missing"
echo "file map: ${#named[@]} files, every file under src/ among them"
