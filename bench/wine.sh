#!/usr/bin/env bash
# Times the 32-bit Windows uniform.exe under Wine against another build of it,
# side by side in interleaved rounds on the same file, all cores and one.
# Prints a Markdown table of medians and ranges; progress goes to standard
# error.
#
#   BASELINE=/path/to/old/uniform.exe bench/wine.sh [--size SIZE] [--runs N]
#
#   --size SIZE  corpus size (default 256M), as bench/compare.sh reads it
#   --runs N     timed rounds (default 7), after one warm-up round
#
#   UNIFORM_EXE=/path/to/uniform.exe  the build measured (default:
#                build/windows/src/uniform.exe, built by the windows preset)
#   BASELINE     the builds it is set against, separated by spaces; without
#                it, only UNIFORM_EXE
#
# The file is in /dev/shm; Wine's prefix is a folder of its own under
# build/bench, made on the first run, and its server is started before the
# clock is.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

size=256M runs=7
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "wine.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "wine.sh: bad --runs $runs" >&2; exit 2; }
log() { echo "wine.sh: $*" >&2; }
command -v wine >/dev/null || { echo "wine.sh: needs wine" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "wine.sh: needs /usr/bin/time (Debian package time)" >&2; exit 2; }

exe=${UNIFORM_EXE:-$root/build/windows/src/uniform.exe}
if [ -z "${UNIFORM_EXE:-}" ]; then
  log "building the windows preset"
  cmake --preset windows >/dev/null
  cmake --build --preset windows >&2
fi
make_corpus=$root/build/release/bench/make_corpus
[ -x "$make_corpus" ] || { echo "wine.sh: build the release preset first" >&2; exit 2; }
builds=("$exe")
read -r -a baselines <<<"${BASELINE:-}"
builds+=("${baselines[@]}")
for b in "${builds[@]}"; do
  [ -f "$b" ] || { echo "wine.sh: no $b" >&2; exit 2; }
done

export WINEPREFIX=$root/build/bench/wine-prefix WINEDEBUG=-all
mkdir -p "$root/build/bench"
work=$(mktemp -d /dev/shm/wine-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
log "corpus of $size in $work"
"$make_corpus" --size "$size" --shape normal --seed 1 "$work/corpus.txt"
# Each build runs from a copy of its own in the same folder, so that the
# paths Wine maps are the same for both.
names=()
for i in "${!builds[@]}"; do
  cp "${builds[$i]}" "$work/build$i.exe"
  names+=("build$i")
done
log "starting Wine's server"
wine "$work/build0.exe" --help >/dev/null 2>&1 || true

# "wall cpu" of one run; the CPU is the program's own, Wine's server aside.
measure() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>&1 ||
    { echo "wine.sh: failed: $*" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
declare -A wall=() cpu=()
for round in $(seq 0 "$runs"); do
  for name in "${names[@]}"; do
    for cores in all one; do
      rm -f "$work/corpus.txt.uniform"
      if [ "$cores" = all ]; then
        r=$(measure wine "$work/$name.exe" "$work/corpus.txt")
      else
        r=$(measure taskset -c 0 wine "$work/$name.exe" "$work/corpus.txt")
      fi
      [ "$round" -eq 0 ] && continue
      wall[$name $cores]+="${r% *} "
      cpu[$name $cores]+="${r#* } "
    done
  done
  [ "$round" -eq 0 ] || log "round $round of $runs"
done

# Median and range of the numbers given.
stat() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END {
  m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
  printf "%.2f (%.2f to %.2f)", m, a[1], a[NR] }'; }
echo "Wine $(wine --version 2>/dev/null), $(du -h "$work/corpus.txt" | cut -f1) of the corpus in /dev/shm, $runs interleaved rounds; seconds, median (range):"
echo
echo "| build | cores | wall | CPU |"
echo "|---|---|---:|---:|"
for i in "${!names[@]}"; do
  for cores in all one; do
    echo "| \`${builds[$i]}\` | $cores | $(stat <<<"${wall[${names[$i]} $cores]}") | $(stat <<<"${cpu[${names[$i]} $cores]}") |"
  done
done
