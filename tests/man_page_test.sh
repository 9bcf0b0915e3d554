#!/usr/bin/env bash
# A manual page renders without warnings, names the project's version, and
# holds what README.md's short tables say of its program: for uniform the
# "\tERROR:" lines of its table, for uniformcat its "uniformcat:" lines and
# its options. It names the other pages under SEE ALSO and shares their date.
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

# The README's table of uniformcat's options, each one in the page.
if [ "$program" = uniformcat ]; then
  options=$(grep '^| `--' "$readme" | cut -d '|' -f 2 | grep -oE -- '--[a-z0-9-]*')
  [ "$(grep -c . <<<"$options")" -ge 4 ] || fail "README's table of options not found"
  while IFS= read -r o; do
    grep -qE -- "(^|[^a-z-])$o([^a-z-]|\$)" <<<"$text" || fail "man page lacks the option $o"
  done <<<"$options"
fi

# Every manual page beside this one is named under SEE ALSO, and they all
# carry the same date.
see_also=$(sed -n '/^SEE ALSO$/,/^[A-Z]/p' <<<"$text")
year=$(sed -n -E 's/^\.TH [A-Z]+ 1 ([0-9]+) .*/\1/p' "$page")
for other in "$(dirname "$page")"/*.1; do
  [ "$other" = "$page" ] && continue
  name=$(basename "$other" .1)
  grep -qE "(^|[ ,])$name\(1\)" <<<"$see_also" || fail "SEE ALSO does not name $name(1)"
  grep -q "^\.TH [A-Z]* 1 $year " "$other" || fail "$name.1 is not dated $year as this page is"
done

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS EXAMPLES WINDOWS; do
  grep -q "^$section\$" <<<"$text" || fail "no $section section"
done
echo "man page: ok"
