#!/usr/bin/env bash
# The far end of a DOS disk's partition table: a disk of about 2 TB (sparse image files) with one
# NTFS partition of about 1.9 TB (mkntfs -Q, the builder's fast format) holding 10 GB of files,
# its sector numbers near 2^32. Whether the whole-partition work costs what the used bytes cost
# and not what the volume's size costs: the second backup, the same backup with its read-back,
# a changed-files backup with nothing changed and the restore, each with zelvan-cli's peak memory
# (maximum resident size) against 64 MB plus twice the volume's cluster bitmap; against them dd
# of the used bytes, ntfsclone --overwrite and partclone.ntfs -b (image to image) in the same run.
# The first backup of the fresh BACKUP drive scans the whole 1.9 TB region (holes, read as zeros)
# and is timed on its own line: it is the one step that must grow with the region.
#
# Usage: bench/two_terabytes.sh [BUILD_DIR]  (default build-bench, Release). Best of BENCH_REPEAT
# runs (default 3). BENCH_FILES_GB (default 10) sets the files; it is cut down, and the cut said,
# when the files, their copy and the peers' copies would take more than a quarter of the free
# space of the work folder's file system. BENCH_DISK_CYLINDERS and BENCH_PARTITION_CYLINDERS
# (cylinders of 255 x 63 sectors; default 243152 and 231000) give a smaller disk for a trial run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d /tmp/zelvorin-2tb-XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$root/tools/install-packages.sh"
for p in bc time partclone; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || apt-get install -y -qq "$p" >/dev/null
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zelvan-cli ntfs-fill >/dev/null

disk_cylinders=${BENCH_DISK_CYLINDERS:-243152}
partition_cylinders=${BENCH_PARTITION_CYLINDERS:-231000}
files_gb=${BENCH_FILES_GB:-10}
# The files are written four times over: the DOS image, the copy, and the two peers' images
# (dd's copy is of the same size again). A quarter of the free space at most.
free_gb=$(( $(df --output=avail -B1G "$work" | tail -1) ))
if (( files_gb * 5 + 2 > free_gb / 4 )); then
  files_gb=$(( (free_gb / 4 - 2) / 5 ))
  (( files_gb >= 1 )) || { echo "not enough free space in $work (${free_gb} GB)"; exit 1; }
  echo "(files cut to $files_gb GB: $free_gb GB free in $work)"
fi
# Files of 64 MB, 16 to a folder.
files=$(( files_gb * 16 ))
folders=$(( (files + 15) / 16 ))
cat > "$work/disk.json" <<JSON
{"cylinders": $disk_cylinders, "heads": 255, "sectors_per_track": 63,
 "partitions": [{"cylinders": $partition_cylinders, "fs": "ntfs", "serial": "2E7B00000000C0DE", "cluster_size": 4096,
   "items": [{"path": "Folder {n}", "folder": true, "count": $folders},
             {"path": "Folder {n}/Data file {n}.bin", "count": $files, "size": 67108864}]}]}
JSON
python3 "$root/tools/build_test_disk.py" "$work/disk.json" "$work/dos.img" --ntfs-fill "$build/tools/ntfs-fill" \
  --layout-txt "$work/layout" >/dev/null
python3 "$root/tools/build_test_disk.py" --backup-of "$work/dos.img" --cylinders $(( disk_cylinders + 2 )) \
  --heads 255 "$work/backup.img" >/dev/null
printf '[PhysicalDrive0]\nPath=dos.img\nHeads=255\nSectorsPerTrack=63\n[PhysicalDrive1]\nPath=backup.img\nHeads=255\nSectorsPerTrack=63\n' \
  > "$work/machine.ini"
boot=$(sed -n 's/^partition.0.boot_sector=//p' "$work/layout")
count=$(sed -n 's/^partition.0.total_sectors=//p' "$work/layout")
cli=("$build/zelvan-cli" --machine "$work/machine.ini" --appdir "$work")

# The volume as the peers read it: a sparse copy of the partition's bytes (holes stay holes).
dd if="$work/dos.img" of="$work/volume.img" bs=1M iflag=skip_bytes,count_bytes skip=$(( boot * 512 )) \
  count=$(( count * 512 )) conv=sparse status=none
info=$(ntfscluster -i "$work/volume.img")
volume_bytes=$(sed -n 's/^bytes per volume *: *\([0-9]*\).*/\1/p' <<<"$info")
free_bytes=$(sed -n 's/^bytes of free space *: *\([0-9]*\).*/\1/p' <<<"$info")
used_bytes=$(( volume_bytes - free_bytes ))
# Clusters of 4 KB (8 sectors), one bit each.
bitmap_kb=$(( (count / 8 + 7) / 8 / 1024 ))

# Seconds of one run from an empty page cache until its writes are on the disk; the run's peak
# memory (KB) is added to the list in $work/peaks, which peak_mb reads and empties.
seconds() {
  local s e
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  s=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
  sync; e=$(date +%s.%N)
  tail -1 "$work/peak" >> "$work/peaks"
  echo "$e - $s" | bc -l
}
peak_mb() {
  sort -n "$work/peaks" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
  : > "$work/peaks"
}
best_seconds() {
  local best="" t i
  for ((i = 0; i < ${BENCH_REPEAT:-3}; i++)); do
    t=$(seconds "$@")
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}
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
ratio() { echo "$1 / $2" | bc -l; }
: > "$work/peaks"

t_first=$(seconds "${cli[@]}" backup); p_first=$(peak_mb)
t_backup=$(best_seconds "${cli[@]}" backup); p_backup=$(peak_mb)
set_read_back on
t_verified=$(best_seconds "${cli[@]}" backup); p_verified=$(peak_mb)
set_read_back off
t_files=$(best_seconds "${cli[@]}" files-backup C:); p_files=$(peak_mb)
t_restore=$(best_seconds "${cli[@]}" restore --yes); p_restore=$(peak_mb)

# dd copies a stream of real data as large as the used bytes, over an image of its own.
dd if=/dev/urandom of="$work/stream.img" bs=1M count=$(( used_bytes / 1048576 )) status=none
truncate -s "$used_bytes" "$work/raw.img"
t_raw=$(best_seconds dd if="$work/stream.img" of="$work/raw.img" bs=1M conv=notrunc status=none)
t_rawread=$(best_seconds dd if="$work/stream.img" of=/dev/null bs=1M status=none)
rm -f "$work/raw.img" "$work/stream.img"
truncate -s $(( count * 512 )) "$work/ntfsclone.img"
t_ntfsclone=$(best_seconds ntfsclone --force --overwrite "$work/ntfsclone.img" "$work/volume.img")
rm -f "$work/ntfsclone.img"
truncate -s $(( count * 512 )) "$work/partclone.img"
t_partclone=$(best_seconds partclone.ntfs -b -s "$work/volume.img" -O "$work/partclone.img" -q)
rm -f "$work/partclone.img"

bound=$(echo "64 + 2 * $bitmap_kb / 1024" | bc -l)
printf 'NTFS partition %d MB (last sector %d of the disk), %d MB used, cluster bitmap %.1f MB, memory bound %.1f MB\n' \
  $(( count / 2048 )) $(( boot + count - 1 )) $(( used_bytes / 1048576 )) "$(echo "$bitmap_kb / 1024" | bc -l)" "$bound"
printf '  first backup (scans the region)  %8.2f s   peak %s MB\n' "$t_first" "$p_first"
printf '  zelvan-cli backup                %8.2f s   ours/dd %.2f   ours/ntfsclone %.2f   ours/partclone %.2f   peak %s MB\n' \
  "$t_backup" "$(ratio "$t_backup" "$t_raw")" "$(ratio "$t_backup" "$t_ntfsclone")" \
  "$(ratio "$t_backup" "$t_partclone")" "$p_backup"
printf '  backup with read-back            %8.2f s   read-back %.2f s against a dd read of the used bytes %.2f s   peak %s MB\n' \
  "$t_verified" "$(echo "$t_verified - $t_backup" | bc -l)" "$t_rawread" "$p_verified"
printf '  files-backup C:, nothing changed %8.2f s   files-backup/backup %.3f   peak %s MB\n' \
  "$t_files" "$(ratio "$t_files" "$t_backup")" "$p_files"
printf '  zelvan-cli restore --yes         %8.2f s   restore/dd %.2f   peak %s MB\n' \
  "$t_restore" "$(ratio "$t_restore" "$t_raw")" "$p_restore"
printf '  dd of the used bytes             %8.2f s\n' "$t_raw"
printf '  ntfsclone --overwrite            %8.2f s\n' "$t_ntfsclone"
printf '  partclone.ntfs -b                %8.2f s\n' "$t_partclone"
