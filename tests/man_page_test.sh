#!/usr/bin/env bash
# The manual page renders without warnings, names the project's version, and
# lists every error line that README.md lists.
# Usage: man_page_test.sh MAN_PAGE README VERSION
set -euo pipefail
page=$1 readme=$2 version=$3

command -v man >/dev/null || { echo "skipped: man is not installed"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)

grep -q "^\.TH UNIFORM 1 .* \"uniform $version\"" "$page" ||
  fail "the .TH line does not name uniform $version"

messages=$(grep -o '^| `\\tERROR:[^`]*`' "$readme" | sed 's/^| `//; s/`$//')
[ "$(wc -l <<<"$messages")" -ge 6 ] || fail "README error table not found"
while IFS= read -r m; do
  grep -qF -- "$m" <<<"$text" || fail "man page lacks: $m"
done <<<"$messages"

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  grep -q "^$section\$" <<<"$text" || fail "no $section section"
done
echo "man page: ok"
