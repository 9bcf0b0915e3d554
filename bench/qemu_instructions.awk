# Guest instructions that qemu-user ran, from its log with -d in_asm,exec,
# nochain: in_asm lists each translated block's instructions once, exec
# logs each run of a block (nochain: every run, none chained past the log).
# Prints the sum over the runs of each block's instruction count, and the
# runs of blocks whose size the log did not give (0 when the count is
# whole).
/^IN:/ { listing = 1; first = 1; next }
listing && /^0x[0-9a-f]+:/ {
  if (first) { pc = substr($1, 3, length($1) - 3); sub(/^0+/, "", pc); n = 0; first = 0 }
  n++
  next
}
listing && /^$/ { if (!first) size[pc] = n; listing = 0; next }
/^Trace / {
  split($4, f, "/")
  pc = f[2]; sub(/^0+/, "", pc)
  if (pc in size) total += size[pc]; else unknown++
}
END { printf "%.0f %d\n", total, unknown }
