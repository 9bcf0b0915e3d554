#!/usr/bin/env bash
# Scaling out with GNU parallel: a corpus split at line boundaries and
# normalised shard by shard, on all cores, gives when concatenated in order
# the same bytes as the whole file normalised at once. Checked for corpora
# with and without a final newline, ending in zero bytes, and empty.
# Usage: scale_out_test.sh UNIFORM_BINARY
set -euo pipefail
shopt -s nullglob
uniform=$1

command -v parallel >/dev/null || { echo "skipped: no GNU parallel"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# parallel keeps its will-cite mark and temporary files in $PARALLEL_HOME,
# ~/.parallel by default; the test leaves nothing in the home folder.
export PARALLEL_HOME=$tmp/parallel-home
mkdir "$PARALLEL_HOME"

# About 3 MB of Latin-1 lines with numbers, e-mails, sites, accented
# letters, empty lines, CR LF line ends, full stops at line ends and zero
# bytes (written as ~ and turned into 0x00 by tr).
make_corpus() {
  awk 'BEGIN {
    # The last line (i % 7 == 0) ends with a full stop: without its newline
    # it is a full stop at the very end of the input.
    for (i = 0; i < 59998; i++) {
      k = i % 7
      if (k == 0) printf "Not\355cia %d: ver www.site%d.pt ou ftp://f.org/%d.\n", i, i, i
      else if (k == 1) printf "mail ana%d@exemplo.pt e jo\343o@x.br, %d,5 %%\n", i, i
      else if (k == 2) printf "\n"
      else if (k == 3) printf "Em %d. 12:30 Nota: http%d\r\n", 1900 + i % 100, i
      else if (k == 4) printf "z~er~o %d~~ pal~avra\n", i
      else if (k == 5) printf "S\343o Paulo, 2\252 p\341g. \260C %d:%d, fim.\n", i % 24, i % 60
      else printf "giftpack WWW.X.Y 3.14 a@b www 1, 5 \377 ~\n"
    }
  }' | tr '~' '\000'
}

# Writes SHARD_DIR's shards' outputs, in split order, to stdout.
normalise_shards() {
  local dir=$1
  # split names shards with growing numeric suffixes, so the glob's order
  # is the corpus order. Progress goes to one file per shard.
  parallel --halt now,fail=1 "$(printf %q "$uniform") {} > {}.progress" \
    ::: "$dir"/shard.*.txt ||
    fail "a shard failed to normalise"
  local shard
  for shard in "$dir"/shard.*.txt; do cat "$shard.uniform"; done
}

# check NAME SPLIT_OPTION...: splits $tmp/NAME/corpus.txt, normalises the
# shards with parallel and compares with the whole-file run.
check() {
  local name=$1
  shift
  local dir=$tmp/$name
  (cd "$dir" && split "$@" -d -a 5 --additional-suffix=.txt corpus.txt shard.)
  local shards=("$dir"/shard.*.txt)
  local whole_progress
  whole_progress=$("$uniform" "$dir/corpus.txt" | wc -l)
  if [ -s "$dir/corpus.txt" ]; then
    [ ${#shards[@]} -gt 1 ] || fail "$name: split made ${#shards[@]} shard(s)"
    normalise_shards "$dir" >"$dir/joined.uniform"
    cat "$dir"/shard.*.txt.progress | grep -c '^Sentence ' >"$dir/count" || true
    [ "$(cat "$dir/count")" = "$whole_progress" ] ||
      fail "$name: $(cat "$dir/count") progress lines, whole file $whole_progress"
  else
    # split makes no shard of an empty file; no shard joins to nothing.
    [ ${#shards[@]} -eq 0 ] || fail "$name: shards of an empty corpus"
    : >"$dir/joined.uniform"
  fi
  cmp "$dir/corpus.txt.uniform" "$dir/joined.uniform" ||
    fail "$name ($*): joined shards differ from the whole-file output"
  echo "ok: $name ($*), ${#shards[@]} shards, $whole_progress sentences"
}

# prepare NAME: a directory with its corpus.txt from stdin.
prepare() { mkdir "$tmp/$1" && cat >"$tmp/$1/corpus.txt"; }

make_corpus >"$tmp/base"
[ "$(wc -c <"$tmp/base")" -gt 2000000 ] || fail "corpus too small"
[ "$(tail -c 1 "$tmp/base" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "base corpus should end with a newline"

prepare final-newline <"$tmp/base"
# The last shard then lacks a newline too; the program adds one to the
# shard exactly as to the whole file, so the joined bytes still agree.
head -c -1 "$tmp/base" | prepare no-final-newline
(cat "$tmp/base" && printf 'fim 7') | prepare last-line-unterminated
(cat "$tmp/base" && printf '\0\0') | prepare trailing-zero-bytes
prepare empty </dev/null

check final-newline -l 7919
check no-final-newline -l 7919
check last-line-unterminated -l 1000
check trailing-zero-bytes -l 59998
check empty -l 100

# By size rather than by count, still at line boundaries: -n l/N.
head -c -1 "$tmp/base" | prepare chunks-no-final-newline
check chunks-no-final-newline -n l/16

# The outputs hold labels, so the run really normalised something.
grep -q "N$(printf '\332')MERO" "$tmp/final-newline/joined.uniform" &&
  grep -q 'E-MAIL' "$tmp/final-newline/joined.uniform" &&
  grep -q 'SITE' "$tmp/final-newline/joined.uniform" ||
  fail "no labels in the output"

# The README's two one-machine recipes, as written there, with the built
# program first on PATH.
PATH="$(cd "$(dirname "$uniform")" && pwd):$PATH"
many_files() {
  parallel -j 4 --halt soon,fail=1 --joblog jobs.log \
    'uniform {} > {}.log || { tail -n 1 {}.log >&2; exit 1; }' ::: corpus/*.txt
}
split_corpus() {
  split -l 100000 -d -a 6 --additional-suffix=.txt corpus.txt shard.
}
normalise_and_join() {
  parallel --halt now,fail=1 \
    'uniform {} > {}.log || { tail -n 1 {}.log >&2; exit 1; }' ::: shard.*.txt &&
    cat shard.??????.txt.uniform > corpus.txt.uniform &&
    rm shard.??????.txt shard.??????.txt.uniform shard.??????.txt.log
}

# Three times the base corpus: more than one piece of 100000 lines.
mkdir "$tmp/recipe" "$tmp/recipe-fails"
cat "$tmp/base" "$tmp/base" "$tmp/base" >"$tmp/recipe/corpus.txt"
cp "$tmp/recipe/corpus.txt" "$tmp/recipe-fails/corpus.txt"
cp "$tmp/recipe/corpus.txt" "$tmp/whole.txt"
uniform "$tmp/whole.txt" >/dev/null

(cd "$tmp/recipe" && split_corpus && normalise_and_join) ||
  fail "split recipe failed"
cmp "$tmp/recipe/corpus.txt.uniform" "$tmp/whole.txt.uniform" ||
  fail "split recipe: joined output differs from the whole-file output"
left=$(cd "$tmp/recipe" && echo shard.*)
[ -z "$left" ] || fail "split recipe left: $left"
echo "ok: split recipe"

# A piece that cannot be opened: its error is shown, nothing is joined and
# no piece is removed.
cd "$tmp/recipe-fails"
split_corpus
rm shard.000001.txt && mkdir shard.000001.txt
if normalise_and_join 2>"$tmp/recipe-fails.err"; then
  fail "split recipe succeeded with a piece that cannot be opened"
fi
grep -qF "$(printf '\tERROR: can not open file shard.000001.txt')" \
  "$tmp/recipe-fails.err" || fail "the error was not shown: $(cat "$tmp/recipe-fails.err")"
[ ! -e corpus.txt.uniform ] || fail "split recipe joined after a failure"
[ -f shard.000000.txt ] && [ -d shard.000001.txt ] ||
  fail "split recipe removed pieces after a failure"
cd "$tmp"
echo "ok: split recipe after a failure"

# Many files, one of which cannot be opened.
mkdir -p "$tmp/many/corpus"
head -n 1000 "$tmp/base" >"$tmp/many/corpus/a.txt"
tail -n 1000 "$tmp/base" >"$tmp/many/corpus/b.txt"
(cd "$tmp/many" && many_files) || fail "many-files recipe failed"
for f in a b; do
  cp "$tmp/many/corpus/$f.txt" "$tmp/single-$f.txt"
  uniform "$tmp/single-$f.txt" >/dev/null
  cmp "$tmp/many/corpus/$f.txt.uniform" "$tmp/single-$f.txt.uniform" ||
    fail "many-files recipe: $f differs from a single run"
done
mkdir "$tmp/many/corpus/c.txt"
if (cd "$tmp/many" && many_files) 2>"$tmp/many.err"; then
  fail "many-files recipe succeeded with a file that cannot be opened"
fi
grep -qF "$(printf '\tERROR: can not open file corpus/c.txt')" "$tmp/many.err" ||
  fail "the error was not shown: $(cat "$tmp/many.err")"
echo "ok: many-files recipe"
