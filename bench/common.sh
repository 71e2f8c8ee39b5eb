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
for p in $peer_packages bc time; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || apt-get install -y -qq "$p" >/dev/null
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -j2 -C "$build" zelvan-cli ntfs-fill >/dev/null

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
dd if="$work/dos.img" of="$work/volume.img" bs=1M iflag=skip_bytes,count_bytes skip=$(( boot * 512 )) count=$(( count * 512 )) status=none

cli=("$build/zelvan-cli" --machine "$work/machine.ini" --appdir "$work")
# The first backup of a fresh BACKUP drive scans the whole region first; the timed one does not.
"${cli[@]}" backup >/dev/null
: > "$work/peaks"

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
# Zelvorin's runs go through `ours`, which keeps each run's peak memory (maximum resident size,
# KB) in $work/peaks.
ours() { /usr/bin/time -a -f %M -o "$work/peaks" "${cli[@]}" "$@"; }
rounds=${BENCH_REPEAT:-3}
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
# read of the whole partition). A script's own function `peer_round`, when it has one, times its
# peers once in each round.
time_whole_partition_work() {
  local i a_ours=() a_verified=() a_rawread_used=() a_raw=() a_restore=() a_scan=() a_rawread=()
  # dd writes over an existing image of its own, as the copy writes over its region and the
  # peers over theirs: a file truncated and filled again costs the file system more.
  truncate -s "$used_bytes" "$work/raw.img"
  for ((i = 0; i < rounds; i++)); do
    a_ours+=("$(seconds ours backup)")
    a_raw+=("$(seconds dd if="$work/volume.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) \
      conv=notrunc status=none)")
    set_read_back on
    a_verified+=("$(seconds ours backup)")
    set_read_back off
    a_rawread_used+=("$(seconds dd if="$work/volume.img" of=/dev/null bs=1M count=$(( used_bytes / 1048576 )) status=none)")
    # The restore writes the used clusters back onto the DOS drive; the region scan reads the
    # whole region.
    a_restore+=("$(seconds ours restore --yes)")
    a_scan+=("$(seconds ours verify)")
    a_rawread+=("$(seconds dd if="$work/volume.img" of=/dev/null bs=1M status=none)")
    if declare -F peer_round >/dev/null; then peer_round; fi
  done
  t_ours=$(median "${a_ours[@]}"); t_raw=$(median "${a_raw[@]}")
  t_ours_verified=$(median "${a_verified[@]}"); t_rawread_used=$(median "${a_rawread_used[@]}")
  t_readback=$(echo "$t_ours_verified - $t_ours" | bc -l)
  t_restore=$(median "${a_restore[@]}"); t_scan=$(median "${a_scan[@]}"); t_rawread=$(median "${a_rawread[@]}")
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
  printf "  %-${w}s %6s MB\n" "peak memory" "$(peak_mb)"
}
ratio() { echo "$1 / $2" | bc -l; }
# The largest peak memory of Zelvorin's timed runs so far, in MB.
peak_mb() { sort -n "$work/peaks" 2>/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'; }
