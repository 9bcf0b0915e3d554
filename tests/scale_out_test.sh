#!/usr/bin/env bash
# Scaling out: a corpus cut at line boundaries and normalised piece by piece,
# on all cores or on other machines, gives when joined in order the same
# bytes as the whole file normalised at once. The recipes of the scaling-out
# page (docs/scaling-out.md) are taken from it and run as written there, with the built
# programs first on PATH; the manual pages' recipes must be the same ones.
#   local: sharded corpora with and without a final newline, ending in zero
#          bytes, and empty; the recipes for many files, for split pieces,
#          for a compressed pipe and for parallel --pipe
#   ssh:   the many-machines recipe against two sshd servers on loopback
# Usage: scale_out_test.sh local|ssh UNIFORM UNIFORMCAT RECIPES_PAGE [MAN_PAGE]...
set -euo pipefail
shopt -s nullglob
mode=$1 uniform=$2 uniformcat=$3 recipes_page=$4
shift 4
man_pages=("$@")
case $mode in local | ssh) ;; *) echo "unknown mode: $mode" >&2; exit 2 ;; esac

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v parallel >/dev/null || skip "no GNU parallel"

tmp=$(mktemp -d)
sshd_pids=()
made_privsep_dir=""
cleanup() {
  local pid
  for pid in "${sshd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sshd_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Only a directory this run made, and only while it is empty.
  [ -z "$made_privsep_dir" ] || rmdir "$made_privsep_dir" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
# parallel keeps its will-cite mark and temporary files in $PARALLEL_HOME,
# ~/.parallel by default; the test leaves nothing in the home folder.
export PARALLEL_HOME=$tmp/parallel-home
mkdir "$PARALLEL_HOME"

uniform=$(cd "$(dirname "$uniform")" && pwd)/$(basename "$uniform")
uniformcat=$(cd "$(dirname "$uniformcat")" && pwd)/$(basename "$uniformcat")
source "$(dirname "$0")/support/launcher.sh"
uniform=$(through_launcher "$tmp/launched" "$uniform")
uniformcat=$(through_launcher "$tmp/launched" "$uniformcat")
[ "$(dirname "$uniform")" = "$(dirname "$uniformcat")" ] ||
  fail "uniform and uniformcat are not in the same folder"
bindir=$(dirname "$uniform")
PATH="$bindir:$PATH"

# The commands of the recipes page's code blocks, one file each in
# $tmp/recipes: a line of a code block at the left margin starts a command,
# an indented one continues it.
mkdir "$tmp/recipes"
awk -v dir="$tmp/recipes" '
  function flush() { if (cmd != "") { n++; printf "%s\n", cmd > (dir "/" n); close(dir "/" n) } cmd = "" }
  /^#/ && !code { flush(); next }
  /^```/ { flush(); code = !code; next }
  !code { next }
  /^$/ { flush(); next }
  /^[ \t]/ { if (cmd != "") cmd = cmd "\n" $0; next }
  { flush(); cmd = $0 }
' "$recipes_page"
[ -n "$(ls "$tmp/recipes")" ] || fail "no recipes in $recipes_page"

# recipe TEXT: the one recipe that holds TEXT.
recipe() {
  local found=()
  mapfile -t found < <(grep -lF -- "$1" "$tmp"/recipes/*)
  [ ${#found[@]} -eq 1 ] ||
    fail "${#found[@]} recipes hold '$1', not one"
  cat "${found[0]}"
}

# run DIR COMMAND: the command as a user's shell runs it (no -e, no
# pipefail), in DIR.
run() { (cd "$1" && bash -c "$2"); }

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

# About 6 MB of Latin-1 lines of every length, from empty to one of about
# 2.3 MB holding a number of 1.1 MB, made of words that become labels and
# words that almost do, with CR LF ends, zero bytes and full stops at line
# ends. Pseudo-random with a fixed seed: the same text every run.
make_varied_corpus() {
  awk 'BEGIN {
    srand(11)
    nw = split("a de Not\355cia S\343o p\341g. \377 fim. Em 12:30 3.14 1,5 " \
      "% 2\252 \260C www www.x.y ftp://f.org/a http://ab.pt/x?y=1 ana@ex.pt " \
      "jo\343o@x.br WWW.A.B giftpack e-mail 1.000.000 12h30 -5 +3 (7) a.b@c " \
      "x@ @y .pt www. 1. :30 \"9\" \311ramos A\347\343o", w, " ")
    for (i = 0; i < 40000; i++) {
      r = rand()
      if (i == 35000) n = 150000
      else if (r < 0.08) n = 0
      else if (r < 0.95) n = 1 + int(rand() * 15)
      else n = 1 + int(rand() * 200)
      for (j = 0; j < n; j++) {
        if (i == 35000 && j == 100000) {
          for (d = 0; d < 110000; d++) printf "1234567890"
          printf " "
        }
        s = rand()
        if (s < 0.6) printf "%s", w[1 + int(rand() * nw)]
        else if (s < 0.75) printf "%d", int(rand() * 100000)
        else if (s < 0.85) printf "www.s%d.pt", i
        else if (s < 0.95) printf "u%d@ex%d.pt", j, i
        else printf "%d~%d", j, i
        t = rand()
        if (j < n - 1) printf "%s", (t < 0.8 ? " " : (t < 0.9 ? ", " : (t < 0.97 ? "  " : "~")))
      }
      t = rand()
      printf "%s", (t < 0.1 ? ".\n" : (t < 0.2 ? "\r\n" : "\n"))
    }
  }' | tr '~' '\000'
}

# The commands of a manual page's EXAMPLES, one file each in DIR, without
# their prompts and with the page's escapes read: a line that starts with
# "$ " starts a command, an indented one continues it, and in a block with
# prompts any other line is the command's output.
man_commands() {
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\f[BIPR]//g' -e 's/\\&//g' \
    -e 's/\\e/\\/g' "$1" |
    awk -v dir="$2" '
      function flush() { if (cmd != "") { n++; printf "%s\n", cmd > (dir "/" n); close(dir "/" n) } cmd = "" }
      /^\.SH / { flush(); section = ($0 == ".SH EXAMPLES"); next }
      !section { next }
      /^\.EX/ { code = 1; prompts = 0; next }
      /^\.EE/ { flush(); code = 0; next }
      !code { next }
      /^\$ / { flush(); prompts = 1; cmd = substr($0, 3); next }
      /^[ \t]/ { if (cmd != "") cmd = cmd "\n" $0; next }
      prompts { flush(); next }
      { flush(); cmd = $0 }
    '
}

# One line for a command, however it is wrapped.
one_line() { sed -z 's/\\\n/ /g; s/\n/ /g; s/[ \t][ \t]*/ /g; s/ $//' "$1"; }

# The sharded corpora: split with split, normalised with parallel, joined,
# and compared with the whole-file output.
local_shards() {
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
}

# The recipes with uniform: many files, and split pieces joined.
local_uniform_recipes() {
  local many_files split_corpus normalise_and_join
  many_files=$(recipe '::: corpus/*.txt')
  split_corpus=$(recipe 'split -l 100000')
  normalise_and_join=$(recipe '::: shard.*.txt')

  # Three times the base corpus: more than one piece of 100000 lines.
  mkdir "$tmp/recipe" "$tmp/recipe-fails"
  cat "$tmp/base" "$tmp/base" "$tmp/base" >"$tmp/recipe/corpus.txt"
  cp "$tmp/recipe/corpus.txt" "$tmp/recipe-fails/corpus.txt"
  cp "$tmp/recipe/corpus.txt" "$tmp/whole.txt"
  uniform "$tmp/whole.txt" >/dev/null

  run "$tmp/recipe" "$split_corpus" && run "$tmp/recipe" "$normalise_and_join" ||
    fail "split recipe failed"
  cmp "$tmp/recipe/corpus.txt.uniform" "$tmp/whole.txt.uniform" ||
    fail "split recipe: joined output differs from the whole-file output"
  local left
  left=$(cd "$tmp/recipe" && echo shard.*)
  [ -z "$left" ] || fail "split recipe left: $left"
  echo "ok: split recipe"

  # A piece that cannot be opened: its error is shown, nothing is joined and
  # no piece is removed.
  run "$tmp/recipe-fails" "$split_corpus"
  rm "$tmp/recipe-fails/shard.000001.txt" && mkdir "$tmp/recipe-fails/shard.000001.txt"
  if run "$tmp/recipe-fails" "$normalise_and_join" 2>"$tmp/recipe-fails.err"; then
    fail "split recipe succeeded with a piece that cannot be opened"
  fi
  grep -qF "$(printf '\tERROR: can not open file shard.000001.txt')" \
    "$tmp/recipe-fails.err" || fail "the error was not shown: $(cat "$tmp/recipe-fails.err")"
  [ ! -e "$tmp/recipe-fails/corpus.txt.uniform" ] || fail "split recipe joined after a failure"
  [ -f "$tmp/recipe-fails/shard.000000.txt" ] && [ -d "$tmp/recipe-fails/shard.000001.txt" ] ||
    fail "split recipe removed pieces after a failure"
  echo "ok: split recipe after a failure"

  # Many files, one of which cannot be opened.
  mkdir -p "$tmp/many/corpus"
  head -n 1000 "$tmp/base" >"$tmp/many/corpus/a.txt"
  tail -n 1000 "$tmp/base" >"$tmp/many/corpus/b.txt"
  run "$tmp/many" "$many_files" || fail "many-files recipe failed"
  local f
  for f in a b; do
    cp "$tmp/many/corpus/$f.txt" "$tmp/single-$f.txt"
    uniform "$tmp/single-$f.txt" >/dev/null
    cmp "$tmp/many/corpus/$f.txt.uniform" "$tmp/single-$f.txt.uniform" ||
      fail "many-files recipe: $f differs from a single run"
  done
  mkdir "$tmp/many/corpus/c.txt"
  if run "$tmp/many" "$many_files" 2>"$tmp/many.err"; then
    fail "many-files recipe succeeded with a file that cannot be opened"
  fi
  grep -qF "$(printf '\tERROR: can not open file corpus/c.txt')" "$tmp/many.err" ||
    fail "the error was not shown: $(cat "$tmp/many.err")"
  echo "ok: many-files recipe"
}

# The recipes with uniformcat on one machine: a compressed corpus
# through a pipe, and parallel --pipe in Latin-1 and in UTF-8.
local_uniformcat_recipes() {
  local zcat_pipe
  zcat_pipe=$(recipe 'zcat corpus.txt.gz')
  mkdir "$tmp/gz"
  gzip -c "$tmp/base" >"$tmp/gz/corpus.txt.gz"
  run "$tmp/gz" "$zcat_pipe" || fail "compressed pipe recipe failed"
  gzip -dc "$tmp/gz/corpus.uniform.gz" >"$tmp/gz/corpus.uniform"
  cmp "$tmp/gz/corpus.uniform" "$tmp/final-newline/corpus.txt.uniform" ||
    fail "compressed pipe recipe: output differs from uniform's"
  echo "ok: compressed pipe recipe"

  # A few MB need a small block to be cut at all; nothing else is changed.
  local latin1 utf8
  latin1=$(recipe 'uniformcat < big.txt')
  utf8=$(recipe 'uniformcat --utf8 < big.txt')
  [[ $latin1 == *'--block 64M '* && $utf8 == *'--block 64M '* ]] ||
    fail "the parallel --pipe recipes no longer say --block 64M"
  latin1=${latin1/--block 64M /--block 1M }
  utf8=${utf8/--block 64M /--block 1M }

  make_varied_corpus >"$tmp/varied.txt"
  local longest
  longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m }' "$tmp/varied.txt")
  [ "$longest" -gt $((1024 * 1024)) ] || fail "no line longer than a block: $longest bytes"
  local blocks
  blocks=$(parallel --pipe -k --block 1M 'wc -c' <"$tmp/varied.txt" | wc -l)
  [ "$blocks" -ge 4 ] || fail "parallel --pipe cut the corpus into $blocks blocks"

  # pipe NAME: the two recipes on $tmp/NAME/corpus.txt (Latin-1), against
  # uniform's output for it, and in UTF-8 against that output in UTF-8.
  pipe() {
    local dir=$tmp/pipe-$1
    uniform "$dir/corpus.txt" >/dev/null
    cp "$dir/corpus.txt" "$dir/big.txt"
    run "$dir" "$latin1" || fail "$1: parallel --pipe recipe failed"
    cmp "$dir/big.uniform" "$dir/corpus.txt.uniform" ||
      fail "$1: parallel --pipe output differs from uniform's"
    iconv -f LATIN1 -t UTF-8 "$dir/corpus.txt" >"$dir/big.txt"
    iconv -f LATIN1 -t UTF-8 "$dir/corpus.txt.uniform" >"$dir/expected.utf8"
    run "$dir" "$utf8" || fail "$1: parallel --pipe --utf8 recipe failed"
    cmp "$dir/big.uniform" "$dir/expected.utf8" ||
      fail "$1: parallel --pipe --utf8 output differs from uniform's in UTF-8"
    echo "ok: parallel --pipe recipes, $1 ($(wc -c <"$dir/corpus.txt") bytes)"
  }
  mkdir "$tmp/pipe-varied" "$tmp/pipe-no-final-newline" "$tmp/pipe-empty"
  cp "$tmp/varied.txt" "$tmp/pipe-varied/corpus.txt"
  head -c -1 "$tmp/varied.txt" >"$tmp/pipe-no-final-newline/corpus.txt"
  : >"$tmp/pipe-empty/corpus.txt"
  pipe varied
  pipe no-final-newline
  pipe empty
  grep -q "N$(printf '\332')MERO" "$tmp/pipe-varied/corpus.txt.uniform" &&
    grep -q 'E-MAIL' "$tmp/pipe-varied/corpus.txt.uniform" &&
    grep -q 'SITE' "$tmp/pipe-varied/corpus.txt.uniform" ||
    fail "no labels in the varied corpus's output"
}

# Every recipe of the manual pages that uses parallel, split or zcat is one
# of the recipes page's, however each wraps its lines.
local_man_pages() {
  local page recipe_lines checked f
  recipe_lines=$(for f in "$tmp"/recipes/*; do one_line "$f"; echo; done)
  for page in "${man_pages[@]}"; do
    local dir=$tmp/man-$(basename "$page")
    mkdir "$dir"
    man_commands "$page" "$dir"
    checked=0
    for f in "$dir"/*; do
      grep -qE '(^|[ |])(parallel|split|zcat) ' "$f" || continue
      grep -qxF -- "$(one_line "$f")" <<<"$recipe_lines" ||
        fail "$(basename "$page") has a recipe that $recipes_page lacks: $(one_line "$f")"
      checked=$((checked + 1))
    done
    [ "$checked" -gt 0 ] || fail "no scale-out recipes found in $page"
    echo "ok: $(basename "$page"): $checked recipes as in $(basename "$recipes_page")"
  done
}

# The many-machines recipe against two sshd servers, on 127.0.0.2 and
# 127.0.0.3, that log in only with a key made for this run and that put
# this build's uniformcat first on the session's PATH. The recipe's ssh is
# a wrapper that gives the real one this run's configuration, so that it
# reads nothing from ~/.ssh or /etc/ssh.
ssh_recipe() {
  local sshd=/usr/sbin/sshd
  [ -x "$sshd" ] || skip "sshd is not installed ($sshd; scripts/install-deps all)"
  command -v ssh >/dev/null && command -v ssh-keygen >/dev/null ||
    skip "the ssh client is not installed"
  command -v pgrep >/dev/null || skip "no pgrep (procps)"
  [ "$(id -u)" -eq 0 ] ||
    skip "not root (uid $(id -u)): sshd must be root to start sessions"
  # sshd refuses to start without its privilege separation folder, which the
  # system creates at boot only where the service is enabled.
  if [ ! -d /run/sshd ]; then
    mkdir -m 755 /run/sshd
    made_privsep_dir=/run/sshd
  fi

  local keys=$tmp/ssh
  mkdir -m 700 "$keys"
  ssh-keygen -q -t ed25519 -N '' -C scale-out-client -f "$keys/client_key"
  cp "$keys/client_key.pub" "$keys/authorized_keys"
  chmod 600 "$keys/authorized_keys"
  local user
  user=$(id -un)

  # start_sshd N ADDRESS PORT: returns 0 once the server listens; else
  # sets reason to its log and returns 1.
  start_sshd() {
    local n=$1 address=$2 port=$3
    [ -f "$keys/host_key_$n" ] ||
      ssh-keygen -q -t ed25519 -N '' -C "scale-out-host-$n" -f "$keys/host_key_$n"
    # StrictModes would refuse any key file below /tmp, which others may
    # write to; this folder is mktemp's and the user's alone (0700), which is
    # what StrictModes makes sure of.
    cat >"$keys/sshd_config_$n" <<CONFIG
ListenAddress $address:$port
HostKey $keys/host_key_$n
PidFile $keys/sshd_$n.pid
AuthorizedKeysFile $keys/authorized_keys
AuthorizedPrincipalsFile none
AuthorizedKeysCommand none
StrictModes no
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
HostbasedAuthentication no
PermitEmptyPasswords no
UsePAM no
PermitUserEnvironment no
AllowAgentForwarding no
AllowTcpForwarding no
AllowStreamLocalForwarding no
X11Forwarding no
PermitTunnel no
PrintMotd no
PrintLastLog no
UseDNS no
SetEnv PATH=$bindir:/usr/local/bin:/usr/bin:/bin
CONFIG
    : >"$keys/sshd_$n.log"
    "$sshd" -D -f "$keys/sshd_config_$n" -E "$keys/sshd_$n.log" </dev/null >/dev/null 2>&1 &
    local pid=$!
    sshd_pids+=("$pid")
    # Until it says it listens or exits; no time limit, as it does either.
    while ! grep -q "^Server listening on $address port $port" "$keys/sshd_$n.log"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" 2>/dev/null || true
        unset 'sshd_pids[-1]'
        reason=$(tr '\n' ' ' <"$keys/sshd_$n.log")
        return 1
      fi
      sleep 0.05
    done
    echo "[$address]:$port $(cut -d ' ' -f 1,2 "$keys/host_key_$n.pub")" >>"$keys/known_hosts"
  }
  stop_sshds() {
    local pid
    for pid in "${sshd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${sshd_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    sshd_pids=()
  }
  # stop_sshd N: stops server N once the sessions it forked have ended, so
  # that none is left to outlive it.
  stop_sshd() {
    local pid=${sshd_pids[$1]}
    while pgrep -P "$pid" >/dev/null; do sleep 0.05; done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    unset "sshd_pids[$1]"
  }

  # A port free on both addresses, from a few: other runs of this test may
  # hold some.
  local port reason="" started=""
  for port in $(seq 2222 2241); do
    : >"$keys/known_hosts"
    if start_sshd 1 127.0.0.2 "$port" && start_sshd 2 127.0.0.3 "$port"; then
      started=$port
      break
    fi
    stop_sshds
    [[ $reason == *"Address already in use"* ]] || break
  done
  [ -n "$started" ] || skip "sshd cannot listen on 127.0.0.2 and 127.0.0.3: $reason"
  echo "sshd servers on 127.0.0.2:$port and 127.0.0.3:$port (pids ${sshd_pids[*]})"

  # node1 and node2, as the recipe names them.
  cat >"$keys/ssh_config" <<CONFIG
Host node1
  HostName 127.0.0.2
Host node2
  HostName 127.0.0.3
Host *
  Port $port
  User $user
  IdentityFile $keys/client_key
  IdentitiesOnly yes
  IdentityAgent none
  UserKnownHostsFile $keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  UpdateHostKeys no
  CheckHostIP no
  BatchMode yes
  PasswordAuthentication no
  KbdInteractiveAuthentication no
  ForwardAgent no
  ForwardX11 no
  ControlMaster no
  ControlPath none
CONFIG
  local real_ssh
  real_ssh=$(command -v ssh)
  mkdir "$tmp/bin"
  cat >"$tmp/bin/ssh" <<WRAPPER
#!/bin/sh
printf '%s\n' "\$*" >>"$tmp/ssh-calls"
exec "$real_ssh" -F "$keys/ssh_config" "\$@"
WRAPPER
  chmod 755 "$tmp/bin/ssh"
  PATH="$tmp/bin:$PATH"

  # Each name reaches its own server, and runs this build's uniformcat.
  local node address expected=(127.0.0.2 127.0.0.3) i=0 answer
  for node in node1 node2; do
    answer=$(ssh "$node" 'echo $SSH_CONNECTION; command -v uniformcat') ||
      fail "ssh $node failed"
    address=$(sed -n 1p <<<"$answer" | cut -d ' ' -f 3)
    [ "$address" = "${expected[i]}" ] || fail "$node is $address, not ${expected[i]}"
    [ "$(sed -n 2p <<<"$answer")" = "$uniformcat" ] ||
      fail "$node runs $(sed -n 2p <<<"$answer"), not $uniformcat"
    echo "$node: server $address, $(sed -n 2p <<<"$answer")"
    i=$((i + 1))
  done
  # The host keys are checked: a server whose key is not the one known for
  # it is refused.
  cp "$keys/known_hosts" "$keys/known_hosts.good"
  sed -i "s|^\[127.0.0.3\]:$port .*|[127.0.0.3]:$port $(cut -d ' ' -f 1,2 "$keys/host_key_1.pub")|" \
    "$keys/known_hosts"
  if ssh node2 true 2>"$tmp/wrong-key.err"; then
    fail "ssh accepted a host key that is not the known one"
  fi
  grep -q 'HOST IDENTIFICATION HAS CHANGED' "$tmp/wrong-key.err" ||
    fail "a wrong host key was refused for another reason: $(cat "$tmp/wrong-key.err")"
  cp "$keys/known_hosts.good" "$keys/known_hosts"
  echo "ok: a host key that is not the known one is refused"

  local split_parts send_and_join
  split_parts=$(recipe 'split -n l/2')
  send_and_join=$(recipe 'ssh {1} uniformcat')

  make_varied_corpus >"$tmp/varied.txt"
  cp "$tmp/varied.txt" "$tmp/whole.txt"
  uniform "$tmp/whole.txt" >/dev/null
  mkdir "$tmp/machines" "$tmp/machines-fail"
  cp "$tmp/varied.txt" "$tmp/machines/corpus.txt"
  cp "$tmp/varied.txt" "$tmp/machines-fail/corpus.txt"

  : >"$tmp/ssh-calls"
  run "$tmp/machines" "$split_parts" && run "$tmp/machines" "$send_and_join" ||
    fail "ssh recipe failed"
  cmp "$tmp/machines/corpus.txt.uniform" "$tmp/whole.txt.uniform" ||
    fail "ssh recipe: joined output differs from the whole-file output"
  cmp "$tmp/machines/corpus.txt" "$tmp/varied.txt" || fail "ssh recipe changed its input"
  local left
  left=$(cd "$tmp/machines" && echo part.*)
  [ -z "$left" ] || fail "ssh recipe left: $left"
  sort "$tmp/ssh-calls" >"$tmp/ssh-calls.sorted"
  printf 'node1 uniformcat\nnode2 uniformcat\n' | cmp -s - "$tmp/ssh-calls.sorted" ||
    fail "the recipe's ssh calls were: $(cat "$tmp/ssh-calls")"
  echo "ok: ssh recipe, $(wc -c <"$tmp/varied.txt") bytes in two parts over node1 and node2"

  # The second machine down: ssh's error is shown, nothing is joined and no
  # part is removed.
  stop_sshd 1
  run "$tmp/machines-fail" "$split_parts"
  if run "$tmp/machines-fail" "$send_and_join" 2>"$tmp/machines-fail.err"; then
    fail "ssh recipe succeeded with a machine down"
  fi
  grep -q "connect to host 127.0.0.3 port $port: Connection refused" "$tmp/machines-fail.err" ||
    fail "the error was not shown: $(cat "$tmp/machines-fail.err")"
  [ ! -e "$tmp/machines-fail/corpus.txt.uniform" ] || fail "ssh recipe joined after a failure"
  [ -f "$tmp/machines-fail/part.00.txt" ] && [ -f "$tmp/machines-fail/part.01.txt" ] ||
    fail "ssh recipe removed parts after a failure"
  echo "ok: ssh recipe with a machine down: $(head -n 1 "$tmp/machines-fail.err")"
  stop_sshd 0
}

prepare() { mkdir "$tmp/$1" && cat >"$tmp/$1/corpus.txt"; }

if [ "$mode" = ssh ]; then
  ssh_recipe
  exit 0
fi

make_corpus >"$tmp/base"
[ "$(wc -c <"$tmp/base")" -gt 2000000 ] || fail "corpus too small"
[ "$(tail -c 1 "$tmp/base" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "base corpus should end with a newline"
local_shards
local_uniform_recipes
local_uniformcat_recipes
local_man_pages
