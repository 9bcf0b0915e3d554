#!/usr/bin/env bash
# A manual page renders without warnings, names the project's version, and
# lists every message that README.md lists for its program: for uniform the
# "\tERROR:" lines of its table, for uniformcat its "uniformcat:" lines.
# Usage: man_page_test.sh MAN_PAGE README VERSION
set -euo pipefail
page=$1 readme=$2 version=$3
program=$(basename "$page" .1)

command -v man >/dev/null || { echo "skipped: man is not installed"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)

title=$(tr '[:lower:]' '[:upper:]' <<<"$program")
grep -q "^\.TH $title 1 .* \"uniform $version\"" "$page" ||
  fail "the .TH line does not name $title and uniform $version"

if [ "$program" = uniform ]; then
  messages=$(grep -o '^| `\\tERROR:[^`]*`' "$readme" | sed 's/^| `//; s/`$//')
  least=6
else
  # Placeholders in capitals (FILE, REASON) stand for anything.
  messages=$(grep -o "^| \`$program: [^\`]*\`" "$readme" | sed 's/^| `//; s/`$//')
  least=3
fi
[ "$(grep -c . <<<"$messages")" -ge "$least" ] ||
  fail "README's table of $program messages not found"
while IFS= read -r m; do
  if [ "$program" = uniform ]; then
    grep -qF -- "$m" <<<"$text" || fail "man page lacks: $m"
  else
    pattern=$(sed 's/[][\.*^$]/\\&/g; s/[A-Z][A-Z]*/.*/g' <<<"$m")
    grep -q -- "$pattern" <<<"$text" || fail "man page lacks: $m"
  fi
done <<<"$messages"

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  grep -q "^$section\$" <<<"$text" || fail "no $section section"
done
echo "man page: ok"
