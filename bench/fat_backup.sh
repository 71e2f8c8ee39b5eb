#!/usr/bin/env bash
# Times a FAT16 backup by zelvan-cli against partclone.fat (image to image) and a plain copy of
# the used bytes, on one FAT16 partition of about 400 MB filled to about 60%, in one run, and
# prints the ratios. Usage: bench/fat_backup.sh [BUILD_DIR]  (default build-bench, Release)
partition_fields='"fs": "fat16", "serial": "BE4C-0001", "sectors_per_cluster": 16'
peer_packages=partclone
source "$(dirname "$0")/common.sh"

used_bytes=$(( $(fsck.fat -n "$work/part.img" | sed -n 's#.*, \([0-9]*\)/[0-9]* clusters#\1#p') * 8192 ))
# partclone writes into an existing target of the partition's size.
truncate -s $(( count * 512 )) "$work/partclone.img"

t_ours=$(seconds "${cli[@]}" backup)
t_partclone=$(seconds partclone.fat -b -s "$work/part.img" -O "$work/partclone.img" -q)
t_raw=$(seconds dd if="$work/part.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) status=none)
# The restore writes the used clusters back onto the DOS drive; the region scan reads the whole
# region, against a plain read of as many bytes.
t_restore=$(seconds "${cli[@]}" restore --yes)
t_scan=$(seconds "${cli[@]}" verify)
t_rawread=$(seconds dd if="$work/part.img" of=/dev/null bs=1M status=none)

# A copy that is not whole is no result: each copy is judged by fsck.fat.
dd if="$work/backup.img" of="$work/copy.img" bs=512 skip="$boot" count="$count" status=none
verdict() { fsck.fat -n "$1" >/dev/null 2>&1 && echo "fsck.fat -n clean" || echo "fsck.fat -n: damaged"; }
printf 'FAT16 partition %d MB, %d MB used\n' $(( count / 2048 )) $(( used_bytes / 1048576 ))
printf '  zelvan-cli backup   %6.2f s                            %s\n' "$t_ours" "$(verdict "$work/copy.img")"
printf '  partclone.fat -b    %6.2f s   ratio ours/partclone %.2f   %s\n' "$t_partclone" \
  "$(ratio "$t_ours" "$t_partclone")" "$(verdict "$work/partclone.img")"
printf '  dd of used bytes    %6.2f s   ratio ours/raw       %.2f\n' "$t_raw" "$(ratio "$t_ours" "$t_raw")"
printf '  zelvan-cli restore  %6.2f s   ratio restore/raw    %.2f\n' "$t_restore" "$(ratio "$t_restore" "$t_raw")"
printf '  zelvan-cli verify   %6.2f s   ratio scan/raw read  %.2f   (dd read of the partition %.2f s)\n' \
  "$t_scan" "$(ratio "$t_scan" "$t_rawread")" "$t_rawread"
