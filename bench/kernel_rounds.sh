#!/usr/bin/env bash
# Runs kernel_benchmarks of one or more builds in interleaved rounds, so
# that a shared machine's load falls on all of them alike, and prints each
# benchmark's median CPU time and its range over the rounds, with the
# median's rate in GiB/s and GB/s. Progress goes to standard error.
#
#   bench/kernel_rounds.sh [--rounds N] [--filter REGEX] BINARY...
#
#   --rounds N      rounds (default 7); each runs every binary once, in turn
#   --filter REGEX  the benchmarks (default every kernel, both texts, and
#                   memcpy of the corpus)
#   BINARY          a kernel_benchmarks, as NAME=PATH to name its rows
#                   (default NAME: the path)
#
#   bench/kernel_rounds.sh before=/tmp/old/kernel_benchmarks \
#                          after=build/release/bench/kernel_benchmarks
set -euo pipefail
export LC_ALL=C

rounds=7
filter='^(kernel|memcpy)/'
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?--rounds needs a value}; shift 2 ;;
    --filter) filter=${2:?--filter needs a value}; shift 2 ;;
    -h|--help) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "kernel_rounds.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "kernel_rounds.sh: no binary given" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=()
for arg in "$@"; do
  name=${arg%%=*}
  [ "$name" != "$arg" ] || name=$arg
  names+=("$name")
done

# Each line of a result file: benchmark, CPU time in ms, bytes per second
# (which Google Benchmark works out from the CPU time): on a loaded
# machine the wall time also counts the time spent waiting for a core.
for round in $(seq "$rounds"); do
  i=0
  for arg in "$@"; do
    echo "round $round of $rounds: ${names[$i]}" >&2
    "${arg#*=}" --benchmark_filter="$filter" --benchmark_format=csv \
      2>/dev/null |
      awk -F, '$1 ~ /^"/ && $5 == "ms" { gsub(/"/, "", $1); print $1, $4, $6 }' \
        >>"$work/$i"
    i=$((i + 1))
  done
done

echo "| build | benchmark | median CPU ms | range | GiB/s | GB/s |"
echo "|---|---|---|---|---|---|"
i=0
for name in "${names[@]}"; do
  sort -k1,1 -k2,2g "$work/$i" | awk -v name="$name" '
    function flush() {
      if (n == 0) return
      m = int((n + 1) / 2)
      printf "| %s | %s | %.2f | %.2f-%.2f | %.2f | %.2f |\n", name, key,
             t[m], t[1], t[n], r[m] / 2^30, r[m] / 1e9
    }
    $1 != key { flush(); key = $1; n = 0 }
    { n++; t[n] = $2; r[n] = $3 }
    END { flush() }'
  i=$((i + 1))
done
