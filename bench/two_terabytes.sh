#!/usr/bin/env bash
# The far end of a DOS disk's partition table: a disk of about 2 TB (sparse image files) with one
# NTFS partition of about 1.9 TB (mkntfs -Q, the builder's fast format) at the disk's end, its
# sector numbers near 2^32, holding 10 GB of files. Whether the whole-partition work costs what
# the used bytes cost and not what the volume's size costs: the second backup, the same backup
# with its read-back, a changed-files backup with nothing changed and the restore, each with
# zelvan-cli's peak memory (maximum resident size) against 64 MB plus twice the volume's cluster
# bitmap; against them dd of the used bytes, ntfsclone --overwrite and partclone.ntfs -b (image
# to image) in the same run. The first backup of the fresh BACKUP drive scans the whole region
# (holes, read as zeros) and is timed on its own line: it is the one step that must grow with
# the region.
#
# Usage: bench/two_terabytes.sh [BUILD_DIR]  (default build-bench, Release). Medians of
# BENCH_REPEAT rounds (default 3). BENCH_FILES_GB (default 10) sets the files; it is cut down,
# and the cut said, when the files, their copy and the peers' copies would take more than a
# quarter of the free space of the work folder's file system. BENCH_PARTITION_CYLINDERS
# (cylinders of 255 x 63 sectors, default 231000 = 1.9 TB) makes the partition smaller, still at
# the end of the disk: the first backup's scan of the region reads holes at the speed of the
# host's page cache, a few hundred MB/s on a shared machine, so that 1.9 TB takes hours there.
# BENCH_DISK_CYLINDERS (default 243152 = 2 TB) makes the disk smaller for a trial run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
# BENCH_WORK names the kept work folder (KEEP=1) of an earlier run whose disks were built: they
# are used again, without the builder's minutes.
if [ -n "${BENCH_WORK:-}" ]; then
  work=$BENCH_WORK
else
  work="$(mktemp -d /tmp/zelvorin-2tb-XXXXXX)"
fi
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$root/tools/install-packages.sh"
for p in bc time partclone; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || apt-get install -y -qq "$p" >/dev/null
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -j2 -C "$build" zelvan-cli ntfs-fill >/dev/null

disk_cylinders=${BENCH_DISK_CYLINDERS:-243152}
partition_cylinders=${BENCH_PARTITION_CYLINDERS:-231000}
files_gb=${BENCH_FILES_GB:-10}
# The files are written four times over: the DOS image, the copy, and the two peers' images
# (dd's copy is of the same size again). A quarter of the free space at most.
free_gb=$(( $(df --output=avail -B1G "$work" | tail -1) ))
if [ -z "${BENCH_WORK:-}" ] && (( files_gb * 5 + 2 > free_gb / 4 )); then
  files_gb=$(( (free_gb / 4 - 2) / 5 ))
  (( files_gb >= 1 )) || { echo "not enough free space in $work (${free_gb} GB)"; exit 1; }
  echo "(files cut to $files_gb GB: $free_gb GB free in $work)"
fi
# Files of 64 MB, 16 to a folder.
files=$(( files_gb * 16 ))
folders=$(( (files + 15) / 16 ))
# The partition ends on the disk's last 1 MiB boundary, placed there through sfdisk's layout.
partition_sectors=$(( partition_cylinders * 255 * 63 / 2048 * 2048 ))
partition_start=$(( (disk_cylinders * 255 * 63 - partition_sectors) / 2048 * 2048 ))
cat > "$work/disk.json" <<JSON
{"cylinders": $disk_cylinders, "heads": 255, "sectors_per_track": 63, "partitioning": "sfdisk",
 "partitions": [{"sectors": $partition_sectors, "start": $partition_start, "fs": "ntfs", "serial": "2E7B00000000C0DE", "cluster_size": 4096,
   "items": [{"path": "Folder {n}", "folder": true, "count": $folders},
             {"path": "Folder {n}/Data file {n}.bin", "count": $files, "size": 67108864}]}]}
JSON
if [ -z "${BENCH_WORK:-}" ] || [ ! -f "$work/dos.img" ] || [ ! -f "$work/layout" ]; then
  python3 "$root/tools/build_test_disk.py" "$work/disk.json" "$work/dos.img" --ntfs-fill "$build/tools/ntfs-fill" \
    --layout-txt "$work/layout" >/dev/null
fi
# A fresh BACKUP drive every run: the first backup below is the one that scans the region.
rm -f "$work/backup.img"
python3 "$root/tools/build_test_disk.py" --backup-of "$work/dos.img" --cylinders $(( disk_cylinders + 2 )) \
  --heads 255 "$work/backup.img" >/dev/null
rm -f "$work/Zelvorin.ini"
printf '[PhysicalDrive0]\nPath=dos.img\nHeads=255\nSectorsPerTrack=63\n[PhysicalDrive1]\nPath=backup.img\nHeads=255\nSectorsPerTrack=63\n' \
  > "$work/machine.ini"
boot=$(sed -n 's/^partition.0.boot_sector=//p' "$work/layout")
count=$(sed -n 's/^partition.0.total_sectors=//p' "$work/layout")
cli=("$build/zelvan-cli" --machine "$work/machine.ini" --appdir "$work")

# The volume as the peers read it: a sparse copy of the partition's bytes (holes stay holes).
python3 "$root/bench/extract_volume.py" "$work/dos.img" $(( boot * 512 )) $(( count * 512 )) "$work/volume.img"
info=$(ntfscluster -i "$work/volume.img")
volume_bytes=$(sed -n 's/^bytes per volume *: *\([0-9]*\).*/\1/p' <<<"$info")
free_bytes=$(sed -n 's/^bytes of free space *: *\([0-9]*\).*/\1/p' <<<"$info")
used_bytes=$(( volume_bytes - free_bytes ))
# Clusters of 4 KB (8 sectors), one bit each.
bitmap_kb=$(( (count / 8 + 7) / 8 / 1024 ))

# Every timed command runs at a real-time priority (BENCH_REALTIME=0 turns it off), as in
# timing.sh; not the first backup, whose scan of the region keeps a core busy for minutes. The
# peak memory (KB) of each zelvan-cli run through `ours` is added to the list in $work/peaks,
# which peak_mb reads and empties.
source "$root/bench/timing.sh"
ours() { /usr/bin/time -a -f %M -o "$work/peaks" "${cli[@]}" "$@"; }
peak_mb() {
  sort -n "$work/peaks" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
  : > "$work/peaks"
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

t_first=$(BENCH_REALTIME=0 seconds ours backup); p_first=$(peak_mb)

# dd copies a stream of real data as large as the used bytes, over an image of its own.
dd if=/dev/urandom of="$work/stream.img" bs=1M count=$(( used_bytes / 1048576 )) status=none
truncate -s "$used_bytes" "$work/raw.img"
truncate -s $(( count * 512 )) "$work/ntfsclone.img" "$work/partclone.img"
a_backup=() a_verified=() a_files=() a_restore=() a_raw=() a_rawread=() a_ntfsclone=() a_partclone=()
: > "$work/peaks.backup"; : > "$work/peaks.verified"; : > "$work/peaks.files"; : > "$work/peaks.restore"
for ((i = 0; i < ${BENCH_REPEAT:-3}; i++)); do
  a_backup+=("$(seconds ours backup)"); cat "$work/peaks" >> "$work/peaks.backup"; : > "$work/peaks"
  a_raw+=("$(seconds dd if="$work/stream.img" of="$work/raw.img" bs=1M conv=notrunc status=none)")
  set_read_back on
  a_verified+=("$(seconds ours backup)"); cat "$work/peaks" >> "$work/peaks.verified"; : > "$work/peaks"
  set_read_back off
  a_rawread+=("$(seconds dd if="$work/stream.img" of=/dev/null bs=1M status=none)")
  a_files+=("$(seconds ours files-backup C:)"); cat "$work/peaks" >> "$work/peaks.files"; : > "$work/peaks"
  a_restore+=("$(seconds ours restore --yes)"); cat "$work/peaks" >> "$work/peaks.restore"; : > "$work/peaks"
  a_ntfsclone+=("$(seconds ntfsclone --force --overwrite "$work/ntfsclone.img" "$work/volume.img")")
  a_partclone+=("$(seconds partclone.ntfs -b -s "$work/volume.img" -O "$work/partclone.img" -q)")
done
rm -f "$work/raw.img" "$work/stream.img" "$work/ntfsclone.img" "$work/partclone.img"
t_backup=$(median "${a_backup[@]}"); t_verified=$(median "${a_verified[@]}"); t_files=$(median "${a_files[@]}")
t_restore=$(median "${a_restore[@]}"); t_raw=$(median "${a_raw[@]}"); t_rawread=$(median "${a_rawread[@]}")
t_ntfsclone=$(median "${a_ntfsclone[@]}"); t_partclone=$(median "${a_partclone[@]}")
peaks_of() { cp "$work/peaks.$1" "$work/peaks"; peak_mb; }
p_backup=$(peaks_of backup); p_verified=$(peaks_of verified); p_files=$(peaks_of files); p_restore=$(peaks_of restore)

bound=$(echo "64 + 2 * $bitmap_kb / 1024" | bc -l)
printf 'NTFS partition %d MB (sectors %d to %d of the disk), %d MB used, cluster bitmap %.1f MB, memory bound %.1f MB\n' \
  $(( count / 2048 )) "$boot" $(( boot + count - 1 )) $(( used_bytes / 1048576 )) "$(echo "$bitmap_kb / 1024" | bc -l)" "$bound"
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
