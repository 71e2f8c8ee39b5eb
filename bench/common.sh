# Shared by the benchmark scripts (sourced): builds the programs, makes a DOS disk with one
# partition of about 400 MB holding 60 folders of 8 files of 500 KB (240 MB of files) and a
# BACKUP disk for it, takes the partition out as volume.img for the peers, runs the one-time
# first backup, and times commands.
# Before sourcing: `partition_fields` (the partition's JSON fields besides its files) and
# `peer_packages` (Debian packages the peers need). BENCH_SCALE (default 1) multiplies the
# partition and its folders (the script then picks clusters large enough for it).
# Afterwards: $root $build $work $boot $count and the array cli.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d /tmp/zelvorin-bench-XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$root/tools/install-packages.sh"
for p in $peer_packages bc; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || apt-get install -y -qq "$p" >/dev/null
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zelvan-cli ntfs-fill >/dev/null

scale=${BENCH_SCALE:-1}
items=""
for letter in A B C D E F G H; do
  items+=", {\"path\": \"Folder {n}/Data file ${letter}{n}.bin\", \"count\": $(( 60 * scale )), \"size\": 512000}"
done
cat > "$work/disk.json" <<JSON
{"cylinders": $(( 820 * scale )), "heads": 16, "sectors_per_track": 63,
 "partitions": [{"cylinders": $(( 816 * scale )), $partition_fields,
   "items": [{"path": "Folder {n}", "folder": true, "count": $(( 60 * scale ))}$items]}]}
JSON
python3 "$root/tools/build_test_disk.py" "$work/disk.json" "$work/dos.img" --ntfs-fill "$build/tools/ntfs-fill" \
  --layout-txt "$work/layout" >/dev/null
python3 "$root/tools/build_test_disk.py" --backup-of "$work/dos.img" --cylinders $(( 830 * scale )) "$work/backup.img" >/dev/null
printf '[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n' > "$work/machine.ini"
boot=$(sed -n 's/^partition.0.boot_sector=//p' "$work/layout")
count=$(sed -n 's/^partition.0.total_sectors=//p' "$work/layout")
dd if="$work/dos.img" of="$work/volume.img" bs=512 skip="$boot" count="$count" status=none

cli=("$build/zelvan-cli" --machine "$work/machine.ini" --appdir "$work")
# The first backup of a fresh BACKUP drive scans the whole region first; the timed one does not.
"${cli[@]}" backup >/dev/null

# Each timed command starts with an empty page cache and ends when its writes are on the disk,
# so that no tool is charged for another's write-back.
seconds() {
  local s e
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; sync; e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}
# The best of BENCH_REPEAT runs (default 5) of a command that leaves the disks as it found them
# (a second backup, a restore, a scan, a peer's copy): one run's write-back on this kind of
# machine swings by a factor of two, the best run is what the program itself costs.
best_seconds() {
  local best="" t i
  for ((i = 0; i < ${BENCH_REPEAT:-5}; i++)); do
    t=$(seconds "$@")
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}
# Turns the read-back after each backup on or off in the options Zelvan keeps beside it.
set_read_back() {
  python3 - "$work/Zelvorin.ini" "$1" <<'PY'
import re, sys
path, on = sys.argv[1], sys.argv[2] == "on"
text = open(path).read()
head, sep, rest = text.partition("[Options]\n")
flag = int(re.search(r"^Flag=(\d+)$", rest, re.M).group(1))
flag = flag | 1 if on else flag & ~1
rest = re.sub(r"^Flag=\d+$", f"Flag={flag}", rest, count=1, flags=re.M)
open(path, "w").write(head + sep + rest)
PY
}
# Times Zelvorin's whole-partition work on the partition, against dd, given $used_bytes: the
# backup (t_ours), the same backup with its read-back (t_ours_verified; t_readback is what the
# read-back adds, against t_rawread_used, a dd read of the used bytes), dd copying the used
# bytes (t_raw), the restore (t_restore) and the region scan (t_scan, against t_rawread, a dd
# read of the whole partition).
time_whole_partition_work() {
  t_ours=$(best_seconds "${cli[@]}" backup)
  set_read_back on
  t_ours_verified=$(best_seconds "${cli[@]}" backup)
  set_read_back off
  t_readback=$(echo "$t_ours_verified - $t_ours" | bc -l)
  t_rawread_used=$(best_seconds dd if="$work/volume.img" of=/dev/null bs=1M count=$(( used_bytes / 1048576 )) status=none)
  # dd writes over an existing image of its own, as the copy writes over its region and the
  # peers over theirs: a file truncated and filled again costs the file system more.
  truncate -s "$used_bytes" "$work/raw.img"
  t_raw=$(best_seconds dd if="$work/volume.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) \
    conv=notrunc status=none)
  # The restore writes the used clusters back onto the DOS drive; the region scan reads the
  # whole region.
  t_restore=$(best_seconds "${cli[@]}" restore --yes)
  t_scan=$(best_seconds "${cli[@]}" verify)
  t_rawread=$(best_seconds dd if="$work/volume.img" of=/dev/null bs=1M status=none)
}
# Prints the lines of time_whole_partition_work's figures after the backup and peer lines, the
# names padded to $1 characters.
print_whole_partition_work() {
  local w=$1
  printf "  %-${w}s %6.2f s   ratio ours/raw       %.2f\n" "dd of used bytes" "$t_raw" "$(ratio "$t_ours" "$t_raw")"
  printf "  %-${w}s %6.2f s   ratio to raw read    %.2f   (backup with read-back %.2f s, dd read of the used bytes %.2f s)\n" \
    "read-back" "$t_readback" "$(ratio "$t_readback" "$t_rawread_used")" "$t_ours_verified" "$t_rawread_used"
  printf "  %-${w}s %6.2f s   ratio restore/raw    %.2f\n" "zelvan-cli restore" "$t_restore" "$(ratio "$t_restore" "$t_raw")"
  printf "  %-${w}s %6.2f s   ratio scan/raw read  %.2f   (dd read of the partition %.2f s)\n" \
    "zelvan-cli verify" "$t_scan" "$(ratio "$t_scan" "$t_rawread")" "$t_rawread"
}
ratio() { echo "$1 / $2" | bc -l; }
