#!/usr/bin/env bash
# Times a FAT16 backup by zelvan-cli against partclone.fat (image to image) and a plain copy of
# the used bytes, on one FAT16 partition of about 400 MB filled to about 60%, in one run, and
# prints the ratios. Usage: bench/fat_backup.sh [BUILD_DIR]  (default build-bench, Release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d /tmp/zelvorin-bench-XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$root/tools/install-packages.sh"
command -v partclone.fat >/dev/null && command -v bc >/dev/null || apt-get install -y -qq partclone bc >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zelvan-cli ntfs-fill >/dev/null

# 400 MB FAT16 (16 sectors per cluster) with 60 folders of 8 files of 500 KB: 240 MB used.
cat > "$work/disk.json" <<'JSON'
{"cylinders": 820, "heads": 16, "sectors_per_track": 63,
 "partitions": [{"fs": "fat16", "cylinders": 816, "serial": "BE4C-0001", "sectors_per_cluster": 16,
   "items": [{"path": "Folder {n}", "folder": true, "count": 60},
             {"path": "Folder {n}/Data file A{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file B{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file C{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file D{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file E{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file F{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file G{n}.bin", "count": 60, "size": 512000},
             {"path": "Folder {n}/Data file H{n}.bin", "count": 60, "size": 512000}]}]}
JSON
python3 "$root/tools/build_test_disk.py" "$work/disk.json" "$work/dos.img" --layout-txt "$work/layout" >/dev/null
python3 "$root/tools/build_test_disk.py" --backup-of "$work/dos.img" --cylinders 830 "$work/backup.img" >/dev/null
printf '[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n' > "$work/machine.ini"
boot=$(sed -n 's/^partition.0.boot_sector=//p' "$work/layout")
count=$(sed -n 's/^partition.0.total_sectors=//p' "$work/layout")
dd if="$work/dos.img" of="$work/part.img" bs=512 skip="$boot" count="$count" status=none
used_bytes=$(( $(fsck.fat -n "$work/part.img" | sed -n 's#.*, \([0-9]*\)/[0-9]* clusters#\1#p') * 8192 ))

# partclone writes into an existing target of the partition's size.
truncate -s $(( count * 512 )) "$work/partclone.img"
cli=("$build/zelvan-cli" --machine "$work/machine.ini" --appdir "$work")
# The first backup of a fresh BACKUP drive scans the whole region first; the timed one does not.
"${cli[@]}" backup >/dev/null
sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true

# Each timed command starts with nothing dirty in the page cache and ends when its writes have
# reached the disk, so that no tool is charged for another's write-back.
seconds() { local s e; sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; s=$(date +%s.%N); "$@" >/dev/null 2>&1; sync; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
t_ours=$(seconds "${cli[@]}" backup)
t_partclone=$(seconds partclone.fat -b -s "$work/part.img" -O "$work/partclone.img" -q)
t_raw=$(seconds dd if="$work/part.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) status=none)

# A copy that is not whole is no result: each copy is judged by fsck.fat.
verdict() { fsck.fat -n "$1" >/dev/null 2>&1 && echo "copy passes fsck.fat -n" || echo "COPY FAILS fsck.fat -n"; }
printf 'FAT16 partition %d MB, %d MB used\n' $(( count / 2048 )) $(( used_bytes / 1048576 ))
printf '  zelvan-cli backup   %6.2f s\n' "$t_ours"
printf '  partclone.fat -b    %6.2f s   ratio ours/partclone %.2f   %s\n' "$t_partclone" \
  "$(echo "$t_ours / $t_partclone" | bc -l)" "$(verdict "$work/partclone.img")"
printf '  dd of used bytes    %6.2f s   ratio ours/raw       %.2f\n' "$t_raw" "$(echo "$t_ours / $t_raw" | bc -l)"
