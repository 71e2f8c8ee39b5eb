#!/usr/bin/env bash
# What painting costs: the same backup, verify and restore of one FAT16 partition of about 400 MB
# (60% used) run through zelvan-cli and through Zelvan's main window (zelvan-window-bench, the
# window maximised, its grid, bar and labels painted through the Qt view) on Qt's offscreen
# platform and on an X server (Xvfb) under a window manager (openbox), in one run. Each command
# runs three times; the best time counts. Prints the times and the window's cost over the
# console in percent, with the view's flushes and grid cells of each window run.
# Usage: [BENCH_SCALE=N] bench/window_painting.sh [BUILD_DIR]  (default build-bench, Release);
# BENCH_SCALE=4 makes the partition about 1.6 GB, where the window's fixed start-up weighs less.
partition_fields="\"fs\": \"fat16\", \"serial\": \"BE4C-0001\", \"sectors_per_cluster\": $(( 16 * ${BENCH_SCALE:-1} ))"
peer_packages="xvfb openbox"
source "$(dirname "$0")/common.sh"
ninja -j2 -C "$build" zelvan-window-bench >/dev/null
window=("$build/zelvan-window-bench" --machine "$work/machine.ini" --appdir "$work")

display=":$(( 50 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1
trap 'kill "$wm_pid" "$xvfb_pid" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# Best of three; for window runs also the driver's own line (operation time, flushes, cells).
best() {
  local best_t="" t line=""
  for _ in 1 2 3; do
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>"$work/err"; sync; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$best_t" ] || [ "$(echo "$t < $best_t" | bc -l)" = 1 ]; then
      best_t=$t
      line=$(grep '^operation' "$work/err" || true)
    fi
  done
  echo "$best_t|$line"
}
percent() { echo "($1 - $2) * 100 / $2" | bc -l; }

printf 'FAT16 partition %d MB; window %s\n' $(( count / 2048 )) "maximised (offscreen 800x800, Xvfb 1280x1024 with openbox)"
printf '  %-8s %10s %22s %22s\n' operation zelvan-cli "window offscreen" "window Xvfb+openbox"
for op in backup verify restore; do
  extra=()
  [ "$op" = restore ] && extra=(--yes)
  c=$(best "${cli[@]}" "$op" "${extra[@]}"); c=${c%%|*}
  o=$(QT_QPA_PLATFORM=offscreen best "${window[@]}" "$op")
  x=$(DISPLAY="$display" QT_QPA_PLATFORM=xcb best "${window[@]}" "$op")
  printf '  %-8s %8.2f s %8.2f s (%+5.1f%%) %8.2f s (%+5.1f%%)\n' "$op" "$c" "${o%%|*}" "$(percent "${o%%|*}" "$c")" \
    "${x%%|*}" "$(percent "${x%%|*}" "$c")"
  printf '  %-8s %10s %22s %22s\n' "" "" "${o#*|}" "${x#*|}"
done
