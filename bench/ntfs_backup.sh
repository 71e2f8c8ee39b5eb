#!/usr/bin/env bash
# Times an NTFS backup by zelvan-cli against ntfsclone (image to image), partclone.ntfs (image to
# image) and a plain copy of the used bytes, on one NTFS partition of about 400 MB filled to
# about 60%, in one run, and prints the ratios.
# Usage: bench/ntfs_backup.sh [BUILD_DIR]  (default build-bench, Release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d /tmp/zelvorin-bench-XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$root/tools/install-packages.sh"
command -v partclone.ntfs >/dev/null || { apt-get install -y -qq partclone >/dev/null; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zelvan-cli ntfs-fill >/dev/null

# 400 MB NTFS (4 KB clusters) with 60 folders of 8 files of 500 KB: 240 MB of files.
cat > "$work/disk.json" <<'JSON'
{"cylinders": 820, "heads": 16, "sectors_per_track": 63,
 "partitions": [{"fs": "ntfs", "cylinders": 816, "serial": "BE4C00010203A0B1", "cluster_size": 4096,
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
python3 "$root/tools/build_test_disk.py" "$work/disk.json" "$work/dos.img" --ntfs-fill "$build/tools/ntfs-fill" \
  --layout-txt "$work/layout" >/dev/null
python3 "$root/tools/build_test_disk.py" --backup-of "$work/dos.img" --cylinders 830 "$work/backup.img" >/dev/null
printf '[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n' > "$work/machine.ini"
boot=$(sed -n 's/^partition.0.boot_sector=//p' "$work/layout")
count=$(sed -n 's/^partition.0.total_sectors=//p' "$work/layout")
dd if="$work/dos.img" of="$work/part.img" bs=512 skip="$boot" count="$count" status=none
info=$(ntfscluster -i "$work/part.img")
volume_bytes=$(sed -n 's/^bytes per volume *: *\([0-9]*\).*/\1/p' <<<"$info")
free_bytes=$(sed -n 's/^bytes of free space *: *\([0-9]*\).*/\1/p' <<<"$info")
used_bytes=$(( volume_bytes - free_bytes ))

cli=("$build/zelvan-cli" --machine "$work/machine.ini" --appdir "$work")
# The first backup of a fresh BACKUP drive scans the whole region first; the timed one does not.
"${cli[@]}" backup >/dev/null
# The peers write into images of their own, made beforehand like the BACKUP disk.
truncate -s $(( count * 512 )) "$work/ntfsclone.img" "$work/partclone.img"

# Each run starts with an empty page cache and ends when its writes are on the disk (partclone
# syncs by itself; the others would otherwise leave their writes in the cache).
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }
seconds() { local s e; drop_caches; s=$(date +%s.%N); "$@" >/dev/null 2>&1; sync; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
t_ours=$(seconds "${cli[@]}" backup)
t_ntfsclone=$(seconds ntfsclone --force --overwrite "$work/ntfsclone.img" "$work/part.img")
t_partclone=$(seconds partclone.ntfs -b -s "$work/part.img" -O "$work/partclone.img" -q)
t_raw=$(seconds dd if="$work/part.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) status=none)
# What each copy holds: ntfsfix -n's verdict (a copy without the volume's backup boot sector is
# reported damaged).
dd if="$work/backup.img" of="$work/copy.img" bs=512 skip="$boot" count="$count" status=none
verdict() { ntfsfix -n "$1" >/dev/null 2>&1 && echo "ntfsfix -n clean" || echo "ntfsfix -n: damaged"; }

printf 'NTFS partition %d MB, %d MB used\n' $(( count / 2048 )) $(( used_bytes / 1048576 ))
printf '  zelvan-cli backup     %6.2f s                            %s\n' "$t_ours" "$(verdict "$work/copy.img")"
printf '  ntfsclone --overwrite %6.2f s   ratio ours/ntfsclone %.2f   %s\n' "$t_ntfsclone" \
  "$(echo "$t_ours / $t_ntfsclone" | bc -l)" "$(verdict "$work/ntfsclone.img")"
printf '  partclone.ntfs -b     %6.2f s   ratio ours/partclone %.2f   %s\n' "$t_partclone" \
  "$(echo "$t_ours / $t_partclone" | bc -l)" "$(verdict "$work/partclone.img")"
printf '  dd of used bytes      %6.2f s   ratio ours/raw       %.2f\n' "$t_raw" "$(echo "$t_ours / $t_raw" | bc -l)"
