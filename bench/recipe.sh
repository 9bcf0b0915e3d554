#!/usr/bin/env bash
# Times the Dask recipe (examples/dask_normalise.py --local) against GNU
# parallel doing the same work on the same cores: a corpus of FILES files
# of SIZE each, every other one gzip-compressed, each normalised into its
# own output (gzip-compressed for a compressed input, at the recipe's
# level; and at gzip's default 6). Where main's recipe differs, it is
# timed too. Everything runs under taskset on the first CORES cores, in
# interleaved rounds; the outputs of every command are checked to hold the
# same text. Prints a Markdown table of medians and their ratios to
# parallel; progress goes to standard error.
#
#   bench/recipe.sh [--files N] [--size SIZE] [--cores N] [--rounds N]
#
#   --files N     files in the corpus (default 64), half of them .gz
#   --size SIZE   each file's size before compression (default 16M)
#   --cores N     the cores every command may use (default 2)
#   --rounds N    timed rounds (default 3)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

files=64 size=16M cores=2 rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files=${2:?}; shift 2 ;;
    --size) size=${2:?}; shift 2 ;;
    --cores) cores=${2:?}; shift 2 ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "recipe.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$root/build/release
cat_bin=$build/src/uniformcat
make_corpus=$build/bench/make_corpus
[ -x "$cat_bin" ] && [ -x "$make_corpus" ] ||
  { echo "recipe.sh: build first (cmake --build --preset release)" >&2; exit 2; }
command -v parallel >/dev/null ||
  { echo "recipe.sh: needs GNU parallel (apt-get install parallel)" >&2; exit 2; }
python=/usr/bin/python3
export PYTHONPATH=$build/python

shm=${SHM:-/dev/shm}
work=$(mktemp -d "$shm/recipe-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log() { echo "recipe.sh: $*" >&2; }

log "making $files files of $size in $work"
mkdir "$work/corpus"
for ((i = 0; i < files; i++)); do
  f=$work/corpus/f$i.txt
  "$make_corpus" --size "$size" --seed "$((i + 1))" "$f"
  if ((i % 2)); then gzip -1 "$f"; fi
done
on_cores="taskset -c 0-$((cores - 1))"
export UNIFORMCAT=$cat_bin

# name@@command, run with bash -c in a fresh $O.
commands=(
  "parallel -j $cores, gzip -1@@$on_cores parallel -j $cores \
    'if [[ {} == *.gz ]]; then gzip -dc {} | \"\$UNIFORMCAT\" | gzip -1 > \"\$O\"/{/.}.uniform.gz; \
     else \"\$UNIFORMCAT\" {} > \"\$O\"/{/}.uniform; fi' ::: \"$work\"/corpus/*"
  "parallel -j $cores, gzip -6@@$on_cores parallel -j $cores \
    'if [[ {} == *.gz ]]; then gzip -dc {} | \"\$UNIFORMCAT\" | gzip -6 > \"\$O\"/{/.}.uniform.gz; \
     else \"\$UNIFORMCAT\" {} > \"\$O\"/{/}.uniform; fi' ::: \"$work\"/corpus/*"
  "dask_normalise.py --local (level 1)@@$on_cores $python examples/dask_normalise.py \
    --local \"\$O\" \"$work\"/corpus/* 2>/dev/null"
  "dask_normalise.py --local --level 6@@$on_cores $python examples/dask_normalise.py \
    --local --level 6 \"\$O\" \"$work\"/corpus/* 2>/dev/null"
)
# The recipe as main has it, where it differs from this one.
if ! git diff --quiet main -- examples/dask_normalise.py 2>/dev/null; then
  git show main:examples/dask_normalise.py >"$work/main_recipe.py"
  commands+=("main's dask_normalise.py --local@@$on_cores $python \
    \"$work/main_recipe.py\" --local \"\$O\" \"$work\"/corpus/* 2>/dev/null")
fi

# The text of every output of a command, compressed or not, as one digest.
digest() {
  local f
  for f in "$1"/*; do
    case $f in *.gz) gzip -dc "$f" ;; *) cat "$f" ;; esac | md5sum
  done | md5sum
}

declare -A times
first_digest=
for ((round = 0; round < rounds; round++)); do
  for c in "${commands[@]}"; do
    name=${c%%@@*} cmd=${c#*@@}
    export O=$work/out
    rm -rf "$O" && mkdir "$O"
    start=$(date +%s.%N)
    bash -c "$cmd" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    times[$name]+="$t "
    d=$(digest "$O")
    if [ -z "$first_digest" ]; then first_digest=$d
    elif [ "$d" != "$first_digest" ]; then
      log "$name wrote other text than the first command"; exit 1
    fi
    bytes=$(cat "$O"/*.gz | wc -c)
    log "round $((round + 1)): $name: $t s, compressed outputs $bytes bytes"
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
base=$(echo "${times[${commands[0]%%@@*}]}" | median)
echo "| Command | Median (s) | Range (s) | Ratio |"
echo "|---|---:|---:|---:|"
for c in "${commands[@]}"; do
  name=${c%%@@*}
  m=$(echo "${times[$name]}" | median)
  low=$(echo "${times[$name]}" | tr ' ' '\n' | grep . | sort -g | head -n 1)
  high=$(echo "${times[$name]}" | tr ' ' '\n' | grep . | sort -g | tail -n 1)
  printf '| `%s` | %.2f | %.2f-%.2f | %.2f |\n' "$name" "$m" "$low" "$high" \
    "$(echo "$m / $base" | bc -l)"
done
