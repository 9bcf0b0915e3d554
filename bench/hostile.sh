#!/usr/bin/env bash
# Peak resident memory of uniform on inputs shaped to make memory grow, on
# all cores and on one core. Prints a Markdown table on standard output;
# progress goes to standard error.
#
#   bench/hostile.sh [--zero-seconds N] [--clean]
#
#   --zero-seconds N  how long to read /dev/zero before SIGINT (default 10)
#   --clean           delete the generated inputs in build/bench/hostile
#
#   UNIFORM=/path/to/uniform bench/hostile.sh   measures another binary
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD
zero_seconds=10
dir=$root/build/bench/hostile
while [ $# -gt 0 ]; do
  case "$1" in
    --zero-seconds) zero_seconds=${2:?--zero-seconds needs a value}; shift 2 ;;
    --clean) rm -rf "$dir"; echo "removed $dir" >&2; exit 0 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "hostile.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
log() { echo "hostile.sh: $*" >&2; }

if [ -z "${UNIFORM:-}" ]; then
  log "building the release preset"
  scripts/install-deps >&2
  cmake --preset release >/dev/null
  cmake --build --preset release >&2
fi
uniform=$(realpath "${UNIFORM:-$root/build/release/src/uniform}")
[ -x /usr/bin/time ] || { echo "hostile.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 2; }
mkdir -p "$dir"

# N bytes of the byte C (an octal escape for tr).
bytes_of() { head -c "$1" /dev/zero | tr '\0' "$2"; }

# Each input is made once and kept.
make_input() {
  local name=$1 file=$dir/$1
  [ -e "$file" ] && return
  log "making $name"
  case "$name" in
    zeros-1G) truncate -s 1G "$file.tmp" ;;
    # yes ends by SIGPIPE, which pipefail would take for a failure.
    colons-300M) (set +o pipefail; yes '1:' | tr -d '\n' | head -c 300M >"$file.tmp") ;;
    words-64x8M)
      for _ in $(seq 64); do bytes_of 8M 'a'; printf ' '; done >"$file.tmp" ;;
    word-300M) bytes_of 300M 'p' >"$file.tmp" ;;
    digits-1G) bytes_of 1G '1' >"$file.tmp" ;;
    letters-512M) bytes_of 512M 'a' >"$file.tmp" ;;
    dev-zero) ln -s /dev/zero "$file.tmp" ;;
  esac
  mv "$file.tmp" "$file"
}

core=$(taskset -pc $$ | awk -F': ' '{ split($2, a, /[,-]/); print a[1] }')

# Peak RSS in KiB, exit status and seconds of one run.
peak() {
  local report=$dir/time.txt status=0
  rm -f "$1.uniform"
  if [[ $1 == */dev-zero ]]; then
    /usr/bin/time -f '%M %x %e' -o "$report" "${@:2}" timeout --preserve-status -s INT "$zero_seconds" "$uniform" "$1" >/dev/null || status=$?
  else
    /usr/bin/time -f '%M %x %e' -o "$report" "${@:2}" "$uniform" "$1" >/dev/null || status=$?
  fi
  tail -1 "$report"
  rm -f "$report" "$1.uniform"
}

shapes=(zeros-1G dev-zero colons-300M words-64x8M word-300M digits-1G letters-512M)
echo "Binary: \`$uniform\`. Machine: $(nproc) CPUs. Peak resident memory (max RSS) from \`/usr/bin/time\`, one run each; /dev/zero is read for $zero_seconds s, then sent SIGINT."
echo
echo "| Input | All cores | One core (\`taskset -c $core\`) |"
echo "|---|---:|---:|"
for shape in "${shapes[@]}"; do
  make_input "$shape"
  log "measuring $shape"
  read -r all_kib all_rc all_s <<<"$(peak "$dir/$shape")"
  read -r one_kib one_rc one_s <<<"$(peak "$dir/$shape" taskset -c "$core")"
  awk -v s="$shape" -v a="$all_kib" -v ar="$all_rc" -v as="$all_s" \
      -v o="$one_kib" -v orc="$one_rc" -v os="$one_s" 'BEGIN {
    printf "| %s | %.1f MiB (exit %s, %.1f s) | %.1f MiB (exit %s, %.1f s) |\n",
      s, a / 1024, ar, as, o / 1024, orc, os }'
done
