#!/usr/bin/env bash
# Times uniformcat against cat, side by side in interleaved rounds, on the
# benchmark corpus held in tmpfs: from a file, from a pipe, and with
# --utf8 on the same text in UTF-8 against the Latin-1 path. Each command
# runs on every core and on one (taskset -c 0). Prints a Markdown table of
# medians and their ratios to cat; progress goes to standard error.
#
#   bench/uniformcat.sh [--size SIZE] [--runs N] [--shape SHAPE]
#
#   --size SIZE   corpus size (default 1G), as bench/compare.sh reads it
#   --runs N      timed rounds (default 5), after one warm-up round
#   --shape S     normal, one-line or short-lines (default normal)
#
#   UNIFORMCAT=/path/to/uniformcat   measures another binary
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

size=1G runs=5 shape=normal
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --shape) shape=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "uniformcat.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
cat_bin=${UNIFORMCAT:-$root/build/release/src/uniformcat}
make_corpus=$root/build/release/bench/make_corpus
[ -x "$cat_bin" ] && [ -x "$make_corpus" ] ||
  { echo "uniformcat.sh: build first (cmake --build --preset release)" >&2; exit 2; }

shm=${SHM:-/dev/shm}
work=$(mktemp -d "$shm/uniformcat-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log() { echo "uniformcat.sh: $*" >&2; }

log "making a $size $shape corpus in $work"
"$make_corpus" --size "$size" --shape "$shape" --seed 1 "$work/latin1.txt"
iconv -f LATIN1 -t UTF-8 "$work/latin1.txt" >"$work/utf8.txt"

# name@@command, run with bash -c; $L and $U are the two texts, $O the
# output, $B the filter.
commands=(
  'cat FILE > COPY@@cat "$L" > "$O"'
  'uniformcat FILE > OUT@@"$B" "$L" > "$O"'
  'cat FILE \| cat > COPY@@cat "$L" | cat > "$O"'
  'cat FILE \| uniformcat > OUT@@cat "$L" | "$B" > "$O"'
  'cat UTF8 > COPY@@cat "$U" > "$O"'
  'uniformcat --utf8 UTF8 > OUT@@"$B" --utf8 "$U" > "$O"'
  'cat UTF8 \| uniformcat --utf8 > OUT@@cat "$U" | "$B" --utf8 > "$O"'
)

# Seconds of wall time for one run of a command.
time_one() {
  local start end
  start=$(date +%s.%N)
  L=$work/latin1.txt U=$work/utf8.txt O=$work/out B=$cat_bin \
    $2 bash -c "$1"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

declare -A times
for round in $(seq 0 "$runs"); do
  for cores in all one; do
    prefix=""
    [ "$cores" = one ] && prefix="taskset -c 0"
    for entry in "${commands[@]}"; do
      name=${entry%%@@*} cmd=${entry#*@@}
      t=$(time_one "$cmd" "$prefix")
      [ "$round" -eq 0 ] && continue  # the warm-up
      times["$cores|$name"]+="$t "
    done
  done
  [ "$round" -eq 0 ] || log "round $round of $runs done"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "| $(du -h "$work/latin1.txt" | cut -f1) $shape corpus (UTF8: the same text in UTF-8), tmpfs, medians of $runs | all cores, s | / cat | one core, s | / cat |"
echo "|---|---:|---:|---:|---:|"
for entry in "${commands[@]}"; do
  name=${entry%%@@*}
  base="cat FILE > COPY"
  [[ $name == *UTF8* ]] && base="cat UTF8 > COPY"
  row="| $name"
  for cores in all one; do
    m=$(median <<<"${times["$cores|$name"]}")
    b=$(median <<<"${times["$cores|$base"]}")
    row+=" | $(printf '%.2f' "$m") | $(echo "scale=2; $m / $b" | bc)"
  done
  echo "$row |"
done
# The UTF-8 path against the Latin-1 path on the same text.
for cores in all one; do
  u=$(median <<<"${times["$cores|uniformcat --utf8 UTF8 > OUT"]}")
  l=$(median <<<"${times["$cores|uniformcat FILE > OUT"]}")
  label=$([ "$cores" = all ] && echo "all cores" || echo "one core")
  echo "--utf8 / Latin-1 on the same text, $label: $(echo "scale=2; $u / $l" | bc)"
done
