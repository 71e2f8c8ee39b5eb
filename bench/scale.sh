#!/usr/bin/env bash
# Whether the cost grows with the data and not with the volume: an NTFS volume of 64 GB (sparse
# image files) holding about 1 GB of files, and a FAT16 volume of 2 GB nearly full. For each:
# the second backup by zelvan-cli (the copy), a dd of as many bytes as the volume
# uses, their ratio, partclone -b and (NTFS) ntfsclone --overwrite copying the same volume image
# to image, with the ratios to them, and zelvan-cli's peak memory (maximum resident size).
# Medians of BENCH_REPEAT rounds (default 3; one run of each command per round), Release.
# Usage: bench/scale.sh [BUILD_DIR]  (default build-bench). Needs about 5 GB of free disk.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d /tmp/zelvorin-scale-XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
"$root/tools/install-packages.sh"
for p in bc time partclone; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || apt-get install -y -qq "$p" >/dev/null
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
source "$root/bench/timing.sh"  # median
# Every timed command runs at a real-time priority (BENCH_REALTIME=0 turns it off), for the
# reason common.sh gives.
rt=(chrt -f 50); [ "${BENCH_REALTIME:-1}" != 0 ] || rt=()
ninja -j2 -C "$build" zelvan-cli ntfs-fill >/dev/null

# One volume: $1 name, $2 file-system fields, $3 cylinders of 255 x 63 sectors, $4 folders,
# $5 files per folder, $6 file size. Prints one table row.
measure() {
  local name=$1 fields=$2 cylinders=$3 folders=$4 files=$5 size=$6 dir="$work/$1"
  mkdir -p "$dir"
  cat > "$dir/disk.json" <<JSON
{"cylinders": $((cylinders + 2)), "heads": 255, "sectors_per_track": 63,
 "partitions": [{"cylinders": $cylinders, $fields,
   "items": [{"path": "Folder {n}", "folder": true, "count": $folders},
             {"path": "Folder {n}/Data file A{n}.bin", "count": $folders, "size": $size}
             $(for ((i = 1; i < files; i++)); do printf ', {"path": "Folder {n}/Data file %s{n}.bin", "count": %d, "size": %d}' "B$i" "$folders" "$size"; done)]}]}
JSON
  python3 "$root/tools/build_test_disk.py" "$dir/disk.json" "$dir/dos.img" --ntfs-fill "$build/tools/ntfs-fill" \
    --layout-txt "$dir/layout" >/dev/null
  python3 "$root/tools/build_test_disk.py" --backup-of "$dir/dos.img" --cylinders $((cylinders + 4)) --heads 255 \
    "$dir/backup.img" >/dev/null
  printf '[PhysicalDrive0]\nPath=dos.img\nHeads=255\nSectorsPerTrack=63\n[PhysicalDrive1]\nPath=backup.img\nHeads=255\nSectorsPerTrack=63\n' \
    > "$dir/machine.ini"
  local cli=("$build/zelvan-cli" --machine "$dir/machine.ini" --appdir "$dir")
  "${cli[@]}" backup >/dev/null
  local count used_bytes
  count=$(sed -n 's/^partition.0.total_sectors=//p' "$dir/layout")
  used_bytes=$(( size * folders * files ))
  # Every run from an empty page cache and ending with its write-back (the folder's images synced
  # one by one, not the other users' writes); dd writes over an image of
  # its own, as the copy over its region. The commands take turns, and each one's median counts.
  local s e t t_ours t_raw a_ours=() a_raw=() peak=0
  truncate -s "$used_bytes" "$dir/raw.img"
  # The stream dd copies is real data on the disk: the images are sparse, and the first bytes of
  # the 64 GB volume are mostly holes, which read as zeros without touching the disk.
  dd if=/dev/zero of="$dir/stream.img" bs=1M count=$(( used_bytes / 1048576 )) status=none
  for ((i = 0; i < ${BENCH_REPEAT:-3}; i++)); do
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    s=$(date +%s.%N)
    "${rt[@]}" /usr/bin/time -f %M -o "$dir/peak" "${cli[@]}" backup >/dev/null
    sync "$dir"/*.img; e=$(date +%s.%N); t=$(echo "$e - $s" | bc -l)
    a_ours+=("$t")
    peak=$(( $(cat "$dir/peak") > peak ? $(cat "$dir/peak") : peak ))
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    s=$(date +%s.%N)
    "${rt[@]}" dd if="$dir/stream.img" of="$dir/raw.img" bs=1M count=$(( used_bytes / 1048576 )) conv=notrunc status=none
    sync "$dir"/*.img; e=$(date +%s.%N); t=$(echo "$e - $s" | bc -l)
    a_raw+=("$t")
  done
  t_ours=$(median "${a_ours[@]}"); t_raw=$(median "${a_raw[@]}")
  rm -f "$dir/raw.img" "$dir/stream.img"
  # The peers copy the same volume (a sparse copy of the partition) image to image.
  local boot t_partclone="" t_ntfsclone="" peer_ratios a_partclone=() a_ntfsclone=()
  boot=$(sed -n 's/^partition.0.boot_sector=//p' "$dir/layout")
  python3 "$root/bench/extract_volume.py" "$dir/dos.img" $(( boot * 512 )) $(( count * 512 )) "$dir/volume.img"
  for ((i = 0; i < ${BENCH_REPEAT:-3}; i++)); do
    rm -f "$dir/peer.img"; truncate -s $(( count * 512 )) "$dir/peer.img"
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    s=$(date +%s.%N)
    if [ "$name" = NTFS ]; then
      "${rt[@]}" partclone.ntfs -b -s "$dir/volume.img" -O "$dir/peer.img" -q >/dev/null 2>&1
    else
      "${rt[@]}" partclone.fat -b -s "$dir/volume.img" -O "$dir/peer.img" -q >/dev/null 2>&1
    fi
    sync "$dir"/*.img; e=$(date +%s.%N); t=$(echo "$e - $s" | bc -l)
    a_partclone+=("$t")
    if [ "$name" = NTFS ]; then
      sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
      s=$(date +%s.%N)
      "${rt[@]}" ntfsclone --force --overwrite "$dir/peer.img" "$dir/volume.img" >/dev/null 2>&1
      sync "$dir"/*.img; e=$(date +%s.%N); t=$(echo "$e - $s" | bc -l)
      a_ntfsclone+=("$t")
    fi
  done
  t_partclone=$(median "${a_partclone[@]}")
  [ ${#a_ntfsclone[@]} = 0 ] || t_ntfsclone=$(median "${a_ntfsclone[@]}")
  peer_ratios=$(printf '%5.2f (%.2f s)' "$(echo "$t_ours / $t_partclone" | bc -l)" "$t_partclone")
  if [ -n "$t_ntfsclone" ]; then
    peer_ratios+=$(printf ' | %5.2f (%.2f s)' "$(echo "$t_ours / $t_ntfsclone" | bc -l)" "$t_ntfsclone")
  else
    peer_ratios+=' | -'
  fi
  printf '| %-6s | %8d MB | %6d MB | %7.2f s | %7.2f s | %5.2f | %s | %6d MB |\n' "$name" $(( count / 2048 )) \
    $(( used_bytes / 1048576 )) "$t_ours" "$t_raw" "$(echo "$t_ours / $t_raw" | bc -l)" "$peer_ratios" $(( peak / 1024 ))
  rm -rf "$dir"
}

echo '| volume | size | used (files) | zelvan-cli backup | dd of used bytes | ratio | ours/partclone -b | ours/ntfsclone | peak memory |'
echo '|---|---|---|---|---|---|---|---|---|'
# NTFS: 8,350 cylinders of 8 MB = 64 GB; 32 folders of 8 files of 4 MB = 1 GB.
measure NTFS '"fs": "ntfs", "serial": "5C3A-0001"' 8350 32 8 4194304
# FAT16: 260 cylinders of 8 MB = 2 GB with 32 KB clusters; 60 folders of 8 files of 4 MB = 1.9 GB.
measure FAT16 '"fs": "fat16", "serial": "BE4C-0009", "sectors_per_cluster": 64' 260 60 8 4063232
