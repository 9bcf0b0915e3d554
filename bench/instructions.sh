#!/usr/bin/env bash
# Instructions a byte of every kernel, one pass on one thread over the
# benchmark texts: on this machine by cachegrind, and for ARM64 under
# qemu-user, from its log of the blocks it translated and ran
# (qemu_instructions.awk). Each kernel runs over the text once and three
# times; the difference of the counts over twice the text's size is the
# kernel's alone, without the start-up and the reading of the text.
#
#   bench/instructions.sh [--size SIZE] [--x86 KERNEL_PASSES]
#                         [--arm64 KERNEL_PASSES]
#
#   --size SIZE   the corpus (default 2M), as bench/make_corpus reads it
#   --x86 P       build/release/bench/kernel_passes by default
#   --arm64 P     build/arm64/bench/kernel_passes by default; skipped when
#                 missing
#
# The texts: "corpus" is bench/make_corpus's normal shape with seed 1, as
# kernel_benchmarks makes it; "no_triggers" the same with every digit, '@',
# 'w' and 'f' made an 'x'. Prints a Markdown table; progress goes to
# standard error.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

size=2M
x86=build/release/bench/kernel_passes
arm64=build/arm64/bench/kernel_passes
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs a value}; shift 2 ;;
    --x86) x86=${2:?--x86 needs a value}; shift 2 ;;
    --arm64) arm64=${2:?--arm64 needs a value}; shift 2 ;;
    -h | --help) sed -n '2,20s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "instructions.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
make_corpus=$(dirname "$x86")/make_corpus
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_corpus" --size "$size" --seed 1 "$work/corpus"
tr '0-9@wf' 'x' <"$work/corpus" >"$work/no_triggers"
bytes=$(stat -c %s "$work/corpus")

# x86 PASSES TEXT KERNEL: the instructions of a run, by cachegrind.
x86_count() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
    "$x86" "$3" "$work/$2" "$1" 2>&1 >/dev/null |
    sed -n -E 's/^==[0-9]+== I +refs: +([0-9,]+)$/\1/p' | tr -d ,
}
# arm64 PASSES TEXT KERNEL: the same under qemu-user.
arm64_count() {
  local log=$work/log result
  rm -f "$log" && mkfifo "$log"
  awk -f bench/qemu_instructions.awk <"$log" >"$work/count" &
  "${qemu[@]}" -d in_asm,exec,nochain -D "$log" "$arm64" "$3" "$work/$2" "$1" >/dev/null
  wait $!
  read -r result unknown <"$work/count"
  if [ "$unknown" -ne 0 ]; then
    echo "instructions.sh: $unknown runs of blocks of unknown size" >&2
    exit 1
  fi
  echo "$result"
}
# per_byte ARCH TEXT KERNEL
per_byte() {
  local one three
  one=$("$1_count" 1 "$2" "$3")
  three=$("$1_count" 3 "$2" "$3")
  awk -v a="$one" -v b="$three" -v n="$bytes" 'BEGIN { printf "%.2f", (b - a) / (2 * n) }'
}

echo "| Architecture | Kernel | corpus | no_triggers |"
echo "|---|---|---:|---:|"
for arch in x86 arm64; do
  passes=${!arch}
  if [ "$arch" = arm64 ]; then
    if [ ! -x "$arm64" ]; then
      echo "instructions.sh: no $arm64, ARM64 skipped" >&2
      continue
    fi
    kernels=$("${qemu[@]}" "$arm64" --list)
  else
    # valgrind runs no AVX-512: the kernels it offers are those it runs.
    kernels=$(valgrind -q "$passes" --list)
  fi
  for kernel in $kernels; do
    [ "$kernel" != reference ] || continue
    echo "instructions.sh: $arch $kernel" >&2
    echo "| $arch | $kernel | $(per_byte "$arch" corpus "$kernel") | $(per_byte "$arch" no_triggers "$kernel") |"
  done
done
