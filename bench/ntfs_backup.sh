#!/usr/bin/env bash
# Times an NTFS backup by zelvan-cli against ntfsclone (image to image), partclone.ntfs (image to
# image) and a plain copy of the used bytes, on one NTFS partition of about 400 MB filled to
# about 60%, in one run, and prints the ratios.
# Usage: bench/ntfs_backup.sh [BUILD_DIR]  (default build-bench, Release)
partition_fields='"fs": "ntfs", "serial": "BE4C00010203A0B1", "cluster_size": 4096'
peer_packages=partclone
source "$(dirname "$0")/common.sh"

info=$(ntfscluster -i "$work/part.img")
volume_bytes=$(sed -n 's/^bytes per volume *: *\([0-9]*\).*/\1/p' <<<"$info")
free_bytes=$(sed -n 's/^bytes of free space *: *\([0-9]*\).*/\1/p' <<<"$info")
used_bytes=$(( volume_bytes - free_bytes ))
# The peers write into images of their own, made beforehand like the BACKUP disk.
truncate -s $(( count * 512 )) "$work/ntfsclone.img" "$work/partclone.img"

t_ours=$(best_seconds "${cli[@]}" backup)
# The same backup with the read-back of the copy; what it adds is the read-back, set against a
# plain read of the used bytes.
set_read_back on
t_ours_verified=$(best_seconds "${cli[@]}" backup)
set_read_back off
t_readback=$(echo "$t_ours_verified - $t_ours" | bc -l)
t_rawread_used=$(best_seconds dd if="$work/part.img" of=/dev/null bs=1M count=$(( used_bytes / 1048576 )) status=none)
t_ntfsclone=$(best_seconds ntfsclone --force --overwrite "$work/ntfsclone.img" "$work/part.img")
t_partclone=$(best_seconds partclone.ntfs -b -s "$work/part.img" -O "$work/partclone.img" -q)
# dd writes over an existing image of its own, as the copy writes over its region and the peers
# over theirs: a file truncated and filled again costs the file system more than the copy.
truncate -s "$used_bytes" "$work/raw.img"
t_raw=$(best_seconds dd if="$work/part.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) conv=notrunc status=none)
# The restore writes the used clusters back onto the DOS drive; the region scan reads the whole
# region, against a plain read of as many bytes.
t_restore=$(best_seconds "${cli[@]}" restore --yes)
t_scan=$(best_seconds "${cli[@]}" verify)
t_rawread=$(best_seconds dd if="$work/part.img" of=/dev/null bs=1M status=none)

# What each copy holds: ntfsfix -n's verdict (a copy without the volume's backup boot sector is
# reported damaged).
dd if="$work/backup.img" of="$work/copy.img" bs=512 skip="$boot" count="$count" status=none
verdict() { ntfsfix -n "$1" >/dev/null 2>&1 && echo "ntfsfix -n clean" || echo "ntfsfix -n: damaged"; }
printf 'NTFS partition %d MB, %d MB used\n' $(( count / 2048 )) $(( used_bytes / 1048576 ))
printf '  zelvan-cli backup     %6.2f s                            %s\n' "$t_ours" "$(verdict "$work/copy.img")"
printf '  ntfsclone --overwrite %6.2f s   ratio ours/ntfsclone %.2f   %s\n' "$t_ntfsclone" \
  "$(ratio "$t_ours" "$t_ntfsclone")" "$(verdict "$work/ntfsclone.img")"
printf '  partclone.ntfs -b     %6.2f s   ratio ours/partclone %.2f   %s\n' "$t_partclone" \
  "$(ratio "$t_ours" "$t_partclone")" "$(verdict "$work/partclone.img")"
printf '  dd of used bytes      %6.2f s   ratio ours/raw       %.2f\n' "$t_raw" "$(ratio "$t_ours" "$t_raw")"
printf '  read-back             %6.2f s   ratio to raw read    %.2f   (backup with read-back %.2f s, dd read of the used bytes %.2f s)\n' \
  "$t_readback" "$(ratio "$t_readback" "$t_rawread_used")" "$t_ours_verified" "$t_rawread_used"
printf '  zelvan-cli restore    %6.2f s   ratio restore/raw    %.2f\n' "$t_restore" "$(ratio "$t_restore" "$t_raw")"
printf '  zelvan-cli verify     %6.2f s   ratio scan/raw read  %.2f   (dd read of the partition %.2f s)\n' \
  "$t_scan" "$(ratio "$t_scan" "$t_rawread")" "$t_rawread"
