#!/usr/bin/env bash
# The README's demo command on a clean copy of the tree: demo.sh must build Zelvan, generate the
# demo machine and bring the main window up on an X display. Judged from outside the program:
# xdotool must find the main window mapped on the display. RUNS=N repeats the start on the same
# copy (the first run builds; the later ones start the program again).
set -euo pipefail
caption="Zelvorin Backup and Restore Strategy"
src="$(cd "$(dirname "$0")/../.." && pwd)"

run_once() {
  local n="$1" log="$work/demo-$1.log" pid found=""
  # Not exec'd here: demo.sh ends by exec'ing Zelvan, so its pid is Zelvan's once it runs.
  "$work/tree/demo.sh" > "$log" 2>&1 &
  pid=$!
  # The first run builds the programs and the demo disks; later runs only start the program.
  local deadline=$((SECONDS + ${DEMO_TIMEOUT:-1500}))
  while ((SECONDS < deadline)); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if xdotool search --onlyvisible --name "^${caption}\$" > "$work/windows" 2>/dev/null; then
      found=yes
      break
    fi
    sleep 0.4
  done
  if [ -z "$found" ]; then
    echo "run $n: Zelvan's main window did not come up; demo.sh said:"
    tail -n 30 "$log"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  if grep -F "showing the information tables instead" "$log"; then
    echo "run $n: demo.sh fell back to the console tables although Qt is installed"
    return 1
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "run $n: main window up ($(wc -l < "$work/windows") window)"
}

if [ "${1:-}" = --start ]; then
  work="$3"
  run_once "$2"
  exit
fi

runs="${RUNS:-1}"
work="$(mktemp -d /tmp/zelvorin-demo-XXXXXX)"
cleanup() { [ -n "${KEEP:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

# A clean tree: the tracked and new files of the checkout, without build folders or disks.
git -C "$src" ls-files -co --exclude-standard -z > "$work/files"
mkdir "$work/tree"
(cd "$src" && xargs -0 cp --parents -t "$work/tree" < "$work/files")
chmod +x "$work/tree/demo.sh" "$work/tree/tools/"*.sh

# Zelvan allows one running copy per user; this run gets a runtime folder of its own.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

for n in $(seq 1 "$runs"); do
  # Each start gets a fresh virtual display: the script runs itself under it for one start.
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --start "$n" "$work"
done
