#!/usr/bin/env bash
# Times `parallel --pipe` in front of uniformcat against uniformcat alone,
# side by side in interleaved rounds, on the benchmark corpus held in
# tmpfs, in Latin-1 and in UTF-8, with cat FILE > COPY as the yardstick.
# Every command gets the cores this script may use (run it under taskset
# to choose them). Checks that both forms write the same bytes, then
# prints a Markdown table of medians and their ratios to cat; progress
# goes to standard error.
#
#   bench/parallel_pipe.sh [--size SIZE] [--runs N] [--block SIZE]
#
#   --size SIZE    corpus size (default 256M), as bench/make_corpus reads it
#   --runs N       timed rounds (default 5), after one warm-up round
#   --block SIZE   parallel's --block (default 64M, as the recipes say)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

size=256M runs=5 block=64M
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --block) block=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "parallel_pipe.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
cat_bin=$root/build/release/src/uniformcat
make_corpus=$root/build/release/bench/make_corpus
[ -x "$cat_bin" ] && [ -x "$make_corpus" ] ||
  { echo "parallel_pipe.sh: build first (cmake --build --preset release)" >&2; exit 2; }
command -v parallel >/dev/null ||
  { echo "parallel_pipe.sh: needs GNU parallel (scripts/install-deps all)" >&2; exit 2; }

shm=${SHM:-/dev/shm}
work=$(mktemp -d "$shm/parallel-pipe-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log() { echo "parallel_pipe.sh: $*" >&2; }

log "making a $size corpus in $work"
"$make_corpus" --size "$size" --seed 1 "$work/latin1.txt"
iconv -f LATIN1 -t UTF-8 "$work/latin1.txt" >"$work/utf8.txt"
# parallel keeps each block's output in $TMPDIR until its turn: tmpfs too.
export TMPDIR=$work

# name@@command, run with bash -c; $L and $U are the two texts, $O the
# output, $B the filter, $K the block size.
commands=(
  'cat FILE > COPY@@cat "$L" > "$O"'
  'uniformcat FILE > OUT@@"$B" "$L" > "$O"'
  'parallel --pipe -k --block K uniformcat < FILE > OUT@@parallel --pipe -k --block "$K" "$B" < "$L" > "$O"'
  'cat UTF8 > COPY@@cat "$U" > "$O"'
  'uniformcat --utf8 UTF8 > OUT@@"$B" --utf8 "$U" > "$O"'
  'parallel --pipe -k --block K uniformcat --utf8 < UTF8 > OUT@@parallel --pipe -k --block "$K" "$B" --utf8 < "$U" > "$O"'
)
run() { L=$work/latin1.txt U=$work/utf8.txt O=$2 B=$cat_bin K=$block bash -c "$1"; }

# The same bytes either way.
for pair in 0:1:2 3:4:5; do
  IFS=: read -r _ alone piped <<<"$pair"
  run "${commands[$alone]#*@@}" "$work/alone"
  run "${commands[$piped]#*@@}" "$work/piped"
  cmp -s "$work/alone" "$work/piped" ||
    { echo "parallel_pipe.sh: parallel --pipe wrote other bytes" >&2; exit 1; }
done
rm -f "$work/alone" "$work/piped"

declare -A times
for round in $(seq 0 "$runs"); do
  for entry in "${commands[@]}"; do
    name=${entry%%@@*} cmd=${entry#*@@}
    start=$(date +%s.%N)
    run "$cmd" "$work/out"
    end=$(date +%s.%N)
    [ "$round" -eq 0 ] && continue # the warm-up
    times[$name]+="$(echo "$end - $start" | bc) "
  done
  [ "$round" -eq 0 ] || log "round $round of $runs done"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

cores=$(nproc)
echo "| $(du -h "$work/latin1.txt" | cut -f1) corpus (UTF8: the same text in UTF-8), tmpfs, $cores cores, K = $block, medians of $runs | s | / cat | / uniformcat alone |"
echo "|---|---:|---:|---:|"
for entry in "${commands[@]}"; do
  name=${entry%%@@*}
  base="cat FILE > COPY" alone="uniformcat FILE > OUT"
  [[ $name == *UTF8* ]] && base="cat UTF8 > COPY" alone="uniformcat --utf8 UTF8 > OUT"
  m=$(median <<<"${times[$name]}")
  b=$(median <<<"${times[$base]}")
  a=$(median <<<"${times[$alone]}")
  printf '| `%s` | %.3f | %.2f | %s |\n' "$name" "$m" "$(echo "scale=2; $m / $b" | bc)" \
    "$([[ $name == cat* ]] && echo "" || echo "scale=2; $m / $a" | bc)"
done
