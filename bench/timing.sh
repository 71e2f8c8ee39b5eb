# The timing of the benchmark scripts (sourced): `seconds COMMAND...` and `median VALUES...`.
# Expects $work, the folder whose images a run writes.
# Each timed command starts with an empty page cache and ends when its writes are on the disk,
# so that no tool is charged for another's write-back: the images of the work folder are synced
# one by one, as a plain `sync` would also wait for whatever the machine's other users wrote.
# Every timed command, ours and the peers' alike, runs at a real-time priority (BENCH_REALTIME=0
# turns it off): on two cores shared with other people's builds a process otherwise waits for a
# core after each read, and that wait, not the disk, made up most of a run's time (a changed-
# files search of 4 GB took 0.13 to 0.81 s at a load of 12, and 0.06 to 0.09 s so). Only the
# subshell of one measurement and what it starts take the priority.
seconds() {
  local s e
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  [ "${BENCH_REALTIME:-1}" = 0 ] || chrt -f -p 50 "$BASHPID" >/dev/null 2>&1 || true
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; sync "$work"/*.img; e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}
# The median of its arguments. The commands of one comparison are timed in rounds, one run of
# each per round, BENCH_REPEAT rounds (default 3), and each command's median is kept: the other
# work of a shared machine swings one run's time by a factor of two and more, and it then falls
# on both sides of a ratio alike instead of on whichever command it happened to meet.
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
