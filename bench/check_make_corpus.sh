#!/usr/bin/env bash
# Checks make_corpus: exact sizes, determinism, the three shapes and the
# kinds of text the normal shape holds.  Usage: check_make_corpus.sh BINARY
set -euo pipefail
export LC_ALL=C
make_corpus=${1:?usage: check_make_corpus.sh MAKE_CORPUS}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$(dirname "$0")/../tests/support/launcher.sh"
make_corpus=$(through_launcher "$dir/launched" "$make_corpus")

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
size_is() { [ "$(stat -c %s "$1")" = "$2" ]; }
last_byte_is_newline() { [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ]; }
has() { grep -q -e "$2" "$1"; }
newlines() { tr -dc '\n' <"$1" | wc -c; }

for shape in normal one-line short-lines; do
  for n in 0 1 2 1001 65539; do
    "$make_corpus" --size "$n" --shape "$shape" --seed 7 "$dir/$shape-$n"
    check "$shape, $n bytes" size_is "$dir/$shape-$n" "$n"
  done
done
"$make_corpus" --size 2K --seed 7 "$dir/2k"
check "2K is 2048 bytes" size_is "$dir/2k" 2048

m=$dir/m
"$make_corpus" --size 1M --seed 3 "$m"
"$make_corpus" --size 1MiB --shape normal --seed 3 "$m.again"
"$make_corpus" --size 1M --seed 4 "$m.other"
check "the same seed gives the same bytes" cmp -s "$m" "$m.again"
differ() { ! cmp -s "$1" "$2"; }
check "another seed gives other bytes" differ "$m" "$m.other"
"$make_corpus" --size 100000 --seed 3 "$m.prefix"
check "a smaller size gives a prefix" cmp -s -n 99999 "$m" "$m.prefix"

check "normal ends with a newline" last_byte_is_newline "$m"
for c in $'\xe1' $'\xe9' $'\xed' $'\xf3' $'\xfa' $'\xe2' $'\xea' $'\xf4' \
  $'\xe3' $'\xf5' $'\xe0' $'\xe7' $'\xc1' $'\xc9' $'\xaa' $'\xb0'; do
  check "normal holds byte $(printf '%s' "$c" | od -An -tx1 | tr -d ' ')" has "$m" "$c"
done
no_utf8() { ! grep -q -e $'\xc3[\x80-\xbf]' "$m"; }
check "no UTF-8 sequence" no_utf8
check "CR LF line ends" has "$m" $'\r$'
check "tabs" has "$m" $'\t'
check "empty lines" has "$m" '^$'
check "e-mails" grep -q -E '[a-z]@[a-z]+\.(pt|com|br)' "$m"
check "www sites" has "$m" 'www\.'
check "http sites" has "$m" 'http://'
check "times" grep -q -E '[0-9]:[0-9]{2}' "$m"
check "decimal commas" grep -q -E '[0-9]\.[0-9]{3},[0-9]{2}' "$m"
check "quotes and parentheses" grep -q -E '["(]' "$m"
check "full stops at line ends" grep -q -E '\.\r?$' "$m"
most_lines_40_to_400() {
  awk '{ sub(/\r$/, "") } length($0) >= 40 && length($0) <= 400 { k++ }
       END { exit !(k > 0.6 * NR) }' "$m"
}
check "most lines hold 40-400 bytes" most_lines_40_to_400

"$make_corpus" --size 1M --shape one-line --seed 3 "$m.one"
check "one-line has one newline" [ "$(newlines "$m.one")" = 1 ]
check "one-line ends with it" last_byte_is_newline "$m.one"
check "one-line keeps the accents" has "$m.one" $'\xe7'

"$make_corpus" --size 100000 --shape short-lines --seed 3 "$m.short"
one_byte_lines() { awk 'length($0) != 1 { bad++ } END { exit bad > 0 }' "$m.short"; }
check "short-lines lines hold one byte" one_byte_lines
check "short-lines has 50000 lines" [ "$(newlines "$m.short")" = 50000 ]

for bad in "--size" "--size 12Q x" "--shape wide x" "--seed -1 x" "--what x" ""; do
  # shellcheck disable=SC2086
  check "'make_corpus $bad' is refused" [ "$("$make_corpus" $bad >/dev/null 2>&1; echo $?)" = 2 ]
done

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
