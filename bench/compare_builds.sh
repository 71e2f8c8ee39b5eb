#!/usr/bin/env bash
# Times the same work by two builds of zelvan-cli on the same disks, to show what a change costs:
# a second backup and a region scan (verify) of one partition of about 400 MB filled to 60%,
# FAT16 and NTFS, the two builds taking turns within each round (BENCH_REPEAT rounds, default
# 7), caches dropped before each run and the images synced after it, at a real-time priority
# (BENCH_REALTIME=0 turns it off). Prints each side's median and the ratio new/old.
# Usage: bench/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR   (each a Release build with
# zelvan-cli and tools/ntfs-fill; `git worktree add` an older commit to build the old side)
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,9p' "$0"; exit 2; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
old="$(cd "$1" && pwd)"; new="$(cd "$2" && pwd)"
for b in "$old" "$new"; do
  [ -x "$b/zelvan-cli" ] && [ -x "$b/tools/ntfs-fill" ] || { echo "$b: no zelvan-cli or tools/ntfs-fill" >&2; exit 2; }
done
"$root/tools/install-packages.sh"
rounds=${BENCH_REPEAT:-7}
work="$(mktemp -d /tmp/zelvorin-compare-XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

source "$root/bench/timing.sh"

for fs in fat16 ntfs; do
  if [ "$fs" = ntfs ]; then
    fields='"fs": "ntfs", "serial": "BE4C00010203A0B1", "cluster_size": 4096'
  else
    fields='"fs": "fat16", "serial": "BE4C-0001", "sectors_per_cluster": 16'
  fi
  items=""
  for letter in A B C D E F G H; do
    items+=", {\"path\": \"Folder {n}/Data file ${letter}{n}.bin\", \"count\": 60, \"size\": 512000}"
  done
  cat > "$work/disk.json" <<JSON
{"cylinders": 820, "heads": 16, "sectors_per_track": 63,
 "partitions": [{"cylinders": 816, $fields,
   "items": [{"path": "Folder {n}", "folder": true, "count": 60}$items]}]}
JSON
  rm -f "$work"/*.img
  python3 "$root/tools/build_test_disk.py" "$work/disk.json" "$work/dos.img" --ntfs-fill "$new/tools/ntfs-fill" >/dev/null
  python3 "$root/tools/build_test_disk.py" --backup-of "$work/dos.img" --cylinders 830 "$work/backup.img" >/dev/null
  printf '[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n' > "$work/machine.ini"
  # Each build keeps its own settings beside the shared disks; the first backup (which scans
  # the fresh region) is not timed.
  for side in old new; do
    rm -rf "${work:?}/$side"; mkdir -p "$work/$side"
  done
  old_cli=("$old/zelvan-cli" --machine "$work/machine.ini" --appdir "$work/old")
  new_cli=("$new/zelvan-cli" --machine "$work/machine.ini" --appdir "$work/new")
  "${old_cli[@]}" backup >/dev/null
  "${new_cli[@]}" backup >/dev/null
  a_old=(); a_new=(); s_old=(); s_new=()
  for ((i = 0; i < rounds; i++)); do
    a_old+=("$(seconds "${old_cli[@]}" backup)")
    a_new+=("$(seconds "${new_cli[@]}" backup)")
    s_old+=("$(seconds "${old_cli[@]}" verify)")
    s_new+=("$(seconds "${new_cli[@]}" verify)")
  done
  for what in backup verify; do
    if [ $what = backup ]; then o=$(median "${a_old[@]}"); n=$(median "${a_new[@]}");
    else o=$(median "${s_old[@]}"); n=$(median "${s_new[@]}"); fi
    printf '%-6s %-7s old %6.3f s   new %6.3f s   new/old %.2f\n' "$fs" "$what" "$o" "$n" "$(echo "$n / $o" | bc -l)"
  done
done
echo "($rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg))"
