#!/usr/bin/env bash
# Times uniform against cat on a generated corpus, side by side, and
# measures uniform's peak resident memory on three corpus shapes. Prints a
# Markdown table on standard output; progress goes to standard error.
#
#   bench/compare.sh [SIZE] [--size SIZE] [--runs N] [--seed N]
#                    [--no-memory] [--clean]
#
#   SIZE         corpus size, bytes or with a binary suffix K, M, G
#                (default 1G)
#   --runs N     timed runs of each command (default 5), after one warm-up
#   --seed N     corpus seed (default 1)
#   --no-memory  skip the peak-memory runs
#   --clean      delete the cached corpora in build/bench and exit
#
#   UNIFORM=/path/to/uniform bench/compare.sh   measures another binary
#                (default: build/release/src/uniform of this checkout)
#   BASELINE=/path/to/uniform bench/compare.sh  also times that binary, in
#                the same interleaved rounds: rows (b0) and (f0), for a
#                before-and-after comparison of two builds
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

size=1G
runs=5
seed=1
memory=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs a value}; shift 2 ;;
    --runs) runs=${2:?--runs needs a value}; shift 2 ;;
    --seed) seed=${2:?--seed needs a value}; shift 2 ;;
    --no-memory) memory=0; shift ;;
    --clean) rm -f build/bench/corpus-*; echo "removed build/bench/corpus-*" >&2; exit 0 ;;
    -h|--help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
    *) size=$1; shift ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: bad --runs $runs" >&2; exit 2; }
[[ $seed =~ ^[0-9]+$ ]] || { echo "compare.sh: bad --seed $seed" >&2; exit 2; }

# Size in bytes, the same reading as make_corpus's.
to_bytes() {
  local s=$1 n unit
  [[ $s =~ ^([0-9]+)([KkMmGgTt]?)(iB|B)?$ ]] || { echo "compare.sh: bad size $s" >&2; exit 2; }
  n=${BASH_REMATCH[1]}
  unit=${BASH_REMATCH[2]}
  case "$unit" in
    K|k) n=$((n << 10)) ;; M|m) n=$((n << 20)) ;;
    G|g) n=$((n << 30)) ;; T|t) n=$((n << 40)) ;;
  esac
  echo "$n"
}
bytes=$(to_bytes "$size")

log() { echo "compare.sh: $*" >&2; }

log "building the release preset"
scripts/install-deps >&2
cmake --preset release >/dev/null
cmake --build --preset release >&2

make_corpus=$root/build/release/bench/make_corpus
uniform=${UNIFORM:-$root/build/release/src/uniform}
uniform=$(realpath "$uniform")
[ -x "$uniform" ] || { echo "compare.sh: $uniform is not executable" >&2; exit 2; }
baseline=${BASELINE:+$(realpath "$BASELINE")}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "compare.sh: $baseline is not executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 2; }

dir=$root/build/bench
mkdir -p "$dir"

# The cached corpus for a shape, made anew when missing or older than the
# generator.
corpus() {
  local file=$dir/corpus-$bytes-$1-seed$seed.txt
  if [ ! -f "$file" ] || [ "$make_corpus" -nt "$file" ]; then
    log "generating $file"
    "$make_corpus" --size "$bytes" --shape "$1" --seed "$seed" "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

copy=$dir/copy.txt
stdout_file=$dir/stdout.txt
outputs=()
cleanup() { rm -f "$copy" "$stdout_file" "${outputs[@]}"; }
trap cleanup EXIT

# Every run writes a fresh file: the previous one is deleted and the dirty
# pages are written back before the clock starts.
fresh() {
  rm -f "$copy" "$stdout_file" "${outputs[@]}"
  sync
}

run_cat() { cat "$file" >"$copy"; }
run_null() { "$uniform" "$file" >/dev/null; }
run_file() { "$uniform" "$file" >"$stdout_file"; }
run_base() { "$baseline" "$file" >/dev/null; }
# On one core: uniform runs one thread of work where the process may use
# only one processor.
core=$(taskset -pc $$ | awk -F': ' '{ split($2, a, /[,-]/); print a[1] }')
run_cat_one() { taskset -c "$core" cat "$file" >"$copy"; }
run_one() { taskset -c "$core" "$uniform" "$file" >/dev/null; }
# The same copy as cat's, but through user space in pieces of the size
# uniform reads: the floor for any program that must see the bytes.
run_dd_one() { taskset -c "$core" dd if="$file" of="$copy" bs=256K status=none; }
run_base_one() { taskset -c "$core" "$baseline" "$file" >/dev/null; }

# Elapsed microseconds of one run of the function named $1.
time_us() {
  fresh
  local t0=$EPOCHREALTIME
  "$1"
  local t1=$EPOCHREALTIME
  echo $((${t1/./} - ${t0/./}))
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {
  print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

file=$(corpus normal)
outputs=("$file.uniform")

log "warm-up: one run of each"
cat "$file" >/dev/null
# The sizes below are read from what the last two runs leave.
warm=()
[ -z "$baseline" ] || warm+=(run_base run_base_one)
warm+=(run_cat_one run_dd_one run_one run_cat run_null run_file)
for f in "${warm[@]}"; do time_us "$f" >/dev/null; done
out_bytes=$(stat -c %s "$file.uniform")
stdout_bytes=$(stat -c %s "$stdout_file")

t_cat=() t_null=() t_file=() t_cat_one=() t_dd_one=() t_one=() t_base=() t_base_one=()
for ((i = 1; i <= runs; i++)); do
  log "round $i of $runs"
  t_cat+=("$(time_us run_cat)")
  t_null+=("$(time_us run_null)")
  t_file+=("$(time_us run_file)")
  t_cat_one+=("$(time_us run_cat_one)")
  t_dd_one+=("$(time_us run_dd_one)")
  t_one+=("$(time_us run_one)")
  if [ -n "$baseline" ]; then
    t_base+=("$(time_us run_base)")
    t_base_one+=("$(time_us run_base_one)")
  fi
done
fresh
m_cat=$(median "${t_cat[@]}")
m_null=$(median "${t_null[@]}")
m_file=$(median "${t_file[@]}")
m_cat_one=$(median "${t_cat_one[@]}")
m_dd_one=$(median "${t_dd_one[@]}")
m_one=$(median "${t_one[@]}")
if [ -n "$baseline" ]; then
  m_base=$(median "${t_base[@]}")
  m_base_one=$(median "${t_base_one[@]}")
fi

# Peak resident memory in KiB and elapsed seconds of one run of a command
# whose standard output goes to $1.
peak() {
  local report=$dir/time.txt to=$1
  shift
  fresh
  /usr/bin/time -f '%M %e' -o "$report" "$@" >"$to"
  cat "$report"
  rm -f "$report"
}

mem_rows=()
if [ "$memory" = 1 ]; then
  for shape in normal one-line short-lines; do
    file=$(corpus "$shape")
    outputs=("$file.uniform")
    log "peak memory on $shape"
    r=$(peak "$copy" cat "$file")
    read -r cat_kib cat_s <<<"$r"
    r=$(peak /dev/null "$uniform" "$file")
    read -r uni_kib uni_s <<<"$r"
    lines=$(wc -l <"$file")
    mem_rows+=("$shape $lines $uni_kib $cat_kib $uni_s $cat_s")
    fresh
  done
fi

# ---------------------------------------------------------------------------
mib() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1048576 }'; }
sec() { awk -v u="$1" 'BEGIN { printf "%.3f s", u / 1e6 }'; }
rate() { awk -v u="$1" -v b="$bytes" 'BEGIN { printf "%.0f MiB/s", b / 1048576 / (u / 1e6) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
list() { local u out=""; for u in "$@"; do out+=" $(awk -v u="$u" 'BEGIN { printf "%.3f", u / 1e6 }')"; done; echo "${out# }"; }

commit=$(git -C "$(dirname "$uniform")" rev-parse --short HEAD 2>/dev/null || echo "?")
if [ "$commit" != "?" ] && [ -n "$(git -C "$(dirname "$uniform")" status --porcelain 2>/dev/null)" ]; then
  commit+=" (with uncommitted changes)"
fi
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)

echo "Binary: \`$uniform\`, commit $commit."
echo "Machine: ${cpu:-unknown CPU}, $(nproc) CPUs, Linux $(uname -r)."
echo "Corpus: $(mib "$bytes") MiB, normal shape, seed $seed, $(wc -l <"$dir/corpus-$bytes-normal-seed$seed.txt") lines; in the page cache (one warm-up run of each command)."
echo "Output file: $(mib "$out_bytes") MiB; progress on stdout: $(mib "$stdout_bytes") MiB."
echo
echo "Median of $runs interleaved runs, each writing a fresh file:"
echo
echo "| Command | Median | Throughput | Ratio |"
echo "|---|---:|---:|---:|"
echo "| (a) \`cat FILE > COPY\` | $(sec "$m_cat") | $(rate "$m_cat") | 1.00 |"
echo "| (b) \`uniform FILE > /dev/null\` | $(sec "$m_null") | $(rate "$m_null") | $(ratio "$m_null" "$m_cat") × (a) |"
echo "| (c) \`uniform FILE > stdout-file\` | $(sec "$m_file") | $(rate "$m_file") | $(ratio "$m_file" "$m_cat") × (a), $(ratio "$m_file" "$m_null") × (b) |"
echo "| (d) \`taskset -c $core cat FILE > COPY\` | $(sec "$m_cat_one") | $(rate "$m_cat_one") | 1.00 |"
echo "| (e) \`taskset -c $core dd if=FILE of=COPY bs=256K\` | $(sec "$m_dd_one") | $(rate "$m_dd_one") | $(ratio "$m_dd_one" "$m_cat_one") × (d) |"
echo "| (f) \`taskset -c $core uniform FILE > /dev/null\` | $(sec "$m_one") | $(rate "$m_one") | $(ratio "$m_one" "$m_cat_one") × (d), $(ratio "$m_one" "$m_dd_one") × (e) |"
if [ -n "$baseline" ]; then
  echo "| (b0) \`baseline FILE > /dev/null\` | $(sec "$m_base") | $(rate "$m_base") | $(ratio "$m_base" "$m_cat") × (a) |"
  echo "| (f0) \`taskset -c $core baseline FILE > /dev/null\` | $(sec "$m_base_one") | $(rate "$m_base_one") | $(ratio "$m_base_one" "$m_cat_one") × (d) |"
  echo
  echo "Baseline: \`$baseline\`. Its runs in seconds: (b0) $(list "${t_base[@]}"); (f0) $(list "${t_base_one[@]}")."
fi
echo
echo "Runs in seconds: (a) $(list "${t_cat[@]}"); (b) $(list "${t_null[@]}"); (c) $(list "${t_file[@]}"); (d) $(list "${t_cat_one[@]}"); (e) $(list "${t_dd_one[@]}"); (f) $(list "${t_one[@]}")."
if [ ${#mem_rows[@]} -gt 0 ]; then
  echo
  echo "Peak resident memory (max RSS), one run each (uniform's stdout to /dev/null, cat to COPY):"
  echo
  echo "| Corpus shape | Lines | uniform max RSS | cat max RSS | uniform / cat time (1 run) |"
  echo "|---|---:|---:|---:|---:|"
  for row in "${mem_rows[@]}"; do
    read -r shape lines uni_kib cat_kib uni_s cat_s <<<"$row"
    awk -v s="$shape" -v n="$lines" -v u="$uni_kib" -v c="$cat_kib" -v us="$uni_s" -v cs="$cat_s" 'BEGIN {
      r = (cs > 0) ? sprintf("%.2f s / %.2f s", us, cs) : sprintf("%.2f s / <0.01 s", us)
      printf "| %s | %d | %.1f MiB | %.1f MiB | %s |\n", s, n, u / 1024, c / 1024, r }'
  done
fi
