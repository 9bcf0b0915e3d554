#!/usr/bin/env bash
# What a gigabyte costs: wall time and CPU time (user + system) of uniform
# against cat and dd, side by side in interleaved rounds, on one core and on
# all, for two shapes of text, in tmpfs and on disk; then parallel -j N over
# 64 files of 16 MiB, free and with each job held to a core of its own,
# against the same files one after another on one core; and dd's copy of
# those files run the same two ways, for what running side by side costs a
# program that only copies.
# Prints Markdown tables of medians; progress goes to standard error.
#
#   bench/cpu.sh [--size SIZE] [--runs N] [--where tmpfs|disk|both] [--no-many]
#
#   --size SIZE  corpus size (default 1G), as bench/compare.sh reads it
#   --runs N     timed rounds (default 7), after one warm-up round
#   --where W    tmpfs (/dev/shm), disk (build/bench), or both (default)
#   --no-many    skip the 64 files
#
# The shapes: "corpus" is bench/make_corpus's normal shape (news, web and
# book text, a label every 600 bytes or so); "prose" is the same text with
# its digits deleted, which leaves sites and e-mails, a label every 1.1 KB.
#
#   UNIFORM=/path/to/uniform bench/cpu.sh   measures another binary
#   BASELINE=/path/to/uniform bench/cpu.sh  also times that binary, one core
#                and all, in the same interleaved rounds of the two shapes
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

size=1G runs=7 where=both many=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --where) where=${2:?}; shift 2 ;;
    --no-many) many=0; shift ;;
    -h|--help) sed -n '2,24s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "cpu.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
uniform=${UNIFORM:-$root/build/release/src/uniform}
make_corpus=$root/build/release/bench/make_corpus
[ -x "$uniform" ] && [ -x "$make_corpus" ] ||
  { echo "cpu.sh: build first (cmake --build --preset release)" >&2; exit 2; }
command -v parallel >/dev/null || { echo "cpu.sh: needs GNU parallel" >&2; exit 2; }
log() { echo "cpu.sh: $*" >&2; }
cores=$(nproc)

folders=()
case "$where" in
  tmpfs) folders=(/dev/shm) ;;
  disk) folders=("$root/build/bench") ;;
  both) folders=(/dev/shm "$root/build/bench") ;;
  *) echo "cpu.sh: bad --where $where" >&2; exit 2 ;;
esac
work_dirs=()
trap 'rm -rf "${work_dirs[@]}"' EXIT

# "wall cpu" of one run, cpu being user + system of the command and all its
# children, as /usr/bin/time reports them.
measure() {
  local report
  report=$(mktemp)
  /usr/bin/time -o "$report" -f '%e %U %S' "$@" >/dev/null 2>&1 ||
    { echo "cpu.sh: failed: $*" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$report"
  rm -f "$report"
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { echo "scale=2; $1 / $2" | bc; }
# The median of column k (1 wall, 2 CPU) of the "wall cpu" lines given.
col() { local k=$1; shift; printf '%s\n' "$@" | awk -v k="$k" '{ print $k }' | median; }
# CPU $1 less parallel's own cost ($ic, once measured) against CPU $2.
net() { ratio "$(echo "$1 - $ic" | bc)" "$2"; }

for dir in "${folders[@]}"; do
  mkdir -p "$dir"
  work=$(mktemp -d "$dir/cpu-bench.XXXXXX")
  work_dirs+=("$work")
  log "corpora of $size in $work"
  "$make_corpus" --size "$size" --shape normal --seed 1 "$work/corpus.txt"
  tr -d '0-9' <"$work/corpus.txt" >"$work/prose.txt"

  for shape in corpus prose; do
    f=$work/$shape.txt
    declare -A wall=() cpu=()
    names=("cat, one core" "dd bs=256K, one core" "uniform, one core" "uniform, all cores")
    [ -z "${BASELINE:-}" ] || names+=("baseline, one core" "baseline, all cores")
    for round in $(seq 0 "$runs"); do
      for name in "${names[@]}"; do
        case "$name" in
          "cat, one core") r=$(measure taskset -c 0 sh -c 'cat "$1" > "$1.copy"' sh "$f") ;;
          "dd bs=256K, one core") r=$(measure taskset -c 0 dd if="$f" of="$f.copy" bs=256K) ;;
          "uniform, one core") r=$(measure taskset -c 0 "$uniform" "$f") ;;
          "uniform, all cores") r=$(measure "$uniform" "$f") ;;
          "baseline, one core") r=$(measure taskset -c 0 "$BASELINE" "$f") ;;
          "baseline, all cores") r=$(measure "$BASELINE" "$f") ;;
        esac
        [ "$round" -eq 0 ] && continue
        wall[$name]+="${r% *}"$'\n'
        cpu[$name]+="${r#* }"$'\n'
      done
      [ "$round" -eq 0 ] || log "$shape in $dir: round $round of $runs"
    done
    rm -f "$f.copy" "$f.uniform"
    m() { median <<<"${wall[$1]}"; }
    c() { median <<<"${cpu[$1]}"; }
    echo
    echo "$shape, $(du -h "$f" | cut -f1), in $dir, medians of $runs interleaved runs:"
    echo
    echo "| run | wall, s | CPU, s |"
    echo "|---|---:|---:|"
    for name in "${names[@]}"; do echo "| $name | $(m "$name") | $(c "$name") |"; done
    echo
    echo "| ratio | value |"
    echo "|---|---:|"
    echo "| one core: uniform / cat, wall | $(ratio "$(m "uniform, one core")" "$(m "cat, one core")") |"
    echo "| one core: dd / cat, wall | $(ratio "$(m "dd bs=256K, one core")" "$(m "cat, one core")") |"
    echo "| all cores: CPU / CPU of one core | $(ratio "$(c "uniform, all cores")" "$(c "uniform, one core")") |"
    echo "| all cores: uniform wall / cat wall | $(ratio "$(m "uniform, all cores")" "$(m "cat, one core")") |"
    if [ -n "${BASELINE:-}" ]; then
      echo "| baseline, one core: wall / cat wall | $(ratio "$(m "baseline, one core")" "$(m "cat, one core")") |"
      echo "| baseline, all cores: CPU / CPU of one core | $(ratio "$(c "baseline, all cores")" "$(c "baseline, one core")") |"
      echo "| baseline, all cores: wall / cat wall | $(ratio "$(m "baseline, all cores")" "$(m "cat, one core")") |"
    fi
    unset wall cpu
  done

  [ "$many" = 1 ] || continue
  # 64 files of 16 MiB: parallel -j cores against one after another on one
  # core, CPU summed over every process.
  log "64 files of 16 MiB in $work/many"
  mkdir -p "$work/many"
  "$make_corpus" --size 1G --shape normal --seed 2 "$work/many.txt"
  split -n l/64 -d -a 2 --additional-suffix=.txt "$work/many.txt" "$work/many/part."
  rm "$work/many.txt"
  par=() pin=() seq_=() idle=() dpin=() dseq=()
  parts=("$work"/many/part.??.txt)
  for round in $(seq 0 "$runs"); do
    rm -f "$work"/many/*.uniform
    p=$(measure parallel -j "$cores" "$uniform" ::: "${parts[@]}")
    rm -f "$work"/many/*.uniform
    # {%} is the job's slot, 1 to N: slot k runs on core k - 1 alone.
    q=$(measure parallel -j "$cores" "taskset -c \$(({%} - 1)) $uniform {}" \
      ::: "${parts[@]}")
    i=$(measure parallel -j "$cores" true ::: "${parts[@]}")
    rm -f "$work"/many/*.uniform
    s=$(measure taskset -c 0 sh -c 'for f in "$@"; do "$0" "$f" || exit 1; done' "$uniform" "${parts[@]}")
    rm -f "$work"/many/*.copy
    d=$(measure parallel -j "$cores" \
      "taskset -c \$(({%} - 1)) dd if={} of={}.copy bs=256K status=none" \
      ::: "${parts[@]}")
    rm -f "$work"/many/*.copy
    e=$(measure taskset -c 0 sh -c 'for f in "$@"; do dd if="$f" of="$f.copy" bs=256K status=none || exit 1; done' sh "${parts[@]}")
    [ "$round" -eq 0 ] && continue
    par+=("$p") pin+=("$q") seq_+=("$s") idle+=("$i") dpin+=("$d") dseq+=("$e")
  done
  rm -f "$work"/many/*.uniform "$work"/many/*.copy
  ic=$(col 2 "${idle[@]}")
  pc=$(col 2 "${par[@]}") qc=$(col 2 "${pin[@]}") sc=$(col 2 "${seq_[@]}")
  dpc=$(col 2 "${dpin[@]}") dsc=$(col 2 "${dseq[@]}")
  echo
  echo "64 files of 16 MiB in $dir, medians of $runs:"
  echo
  echo "| run | wall, s | CPU, s |"
  echo "|---|---:|---:|"
  echo "| parallel -j $cores uniform | $(col 1 "${par[@]}") | $pc |"
  echo "| parallel -j $cores, a core for each job | $(col 1 "${pin[@]}") | $qc |"
  echo "| one after another, one core | $(col 1 "${seq_[@]}") | $sc |"
  echo "| parallel -j $cores true, its own cost | | $ic |"
  echo "| CPU ratio | | $(ratio "$pc" "$sc") |"
  echo "| CPU ratio, less parallel's own | | $(net "$pc" "$sc") |"
  echo "| a core for each job: CPU ratio | | $(ratio "$qc" "$sc") |"
  echo "| a core for each job: less parallel's own | | $(net "$qc" "$sc") |"
  echo
  echo "The same files copied by dd bs=256K, for comparison:"
  echo
  echo "| run | wall, s | CPU, s |"
  echo "|---|---:|---:|"
  echo "| parallel -j $cores dd, a core for each job | $(col 1 "${dpin[@]}") | $dpc |"
  echo "| dd one after another, one core | $(col 1 "${dseq[@]}") | $dsc |"
  echo "| dd, a core for each job: CPU ratio | | $(ratio "$dpc" "$dsc") |"
  echo "| dd, a core for each job: less parallel's own | | $(net "$dpc" "$dsc") |"
done
