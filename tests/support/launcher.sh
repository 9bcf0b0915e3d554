# Sourced by the suite's scripts. With $UNIFORM_LAUNCHER set (qemu-user, for
# the programs of a cross build), every program of the build runs through
# it, also where a script hands it to another tool (parallel, ssh, a
# recipe's PATH).
#
# through_launcher DIR PROGRAM: prints PROGRAM, or with a launcher the path
# of a script of the same name in DIR that runs PROGRAM through it.
through_launcher() {
  local dir=$1 program=$2
  if [ -z "${UNIFORM_LAUNCHER:-}" ]; then
    echo "$program"
    return
  fi
  mkdir -p "$dir"
  local wrapper
  wrapper=$dir/$(basename "$program")
  # The launcher's words are split as the test support splits them.
  printf '#!/usr/bin/env bash\nexec %s %q "$@"\n' "$UNIFORM_LAUNCHER" \
    "$program" >"$wrapper"
  chmod 755 "$wrapper"
  echo "$wrapper"
}
