#!/usr/bin/env bash
# Times an NTFS backup by zelvan-cli against ntfsclone (image to image), partclone.ntfs (image to
# image) and a plain copy of the used bytes, on one NTFS partition of about 400 MB filled to
# about 60%, in one run, and prints the ratios.
# Usage: bench/ntfs_backup.sh [BUILD_DIR]  (default build-bench, Release)
partition_fields='"fs": "ntfs", "serial": "BE4C00010203A0B1", "cluster_size": 4096'
peer_packages=partclone
source "$(dirname "$0")/common.sh"

info=$(ntfscluster -i "$work/volume.img")
volume_bytes=$(sed -n 's/^bytes per volume *: *\([0-9]*\).*/\1/p' <<<"$info")
free_bytes=$(sed -n 's/^bytes of free space *: *\([0-9]*\).*/\1/p' <<<"$info")
used_bytes=$(( volume_bytes - free_bytes ))
# The peers write into images of their own, made beforehand like the BACKUP disk.
truncate -s $(( count * 512 )) "$work/ntfsclone.img" "$work/partclone.img"

a_ntfsclone=() a_partclone=()
peer_round() {
  a_ntfsclone+=("$(seconds ntfsclone --force --overwrite "$work/ntfsclone.img" "$work/volume.img")")
  a_partclone+=("$(seconds partclone.ntfs -b -s "$work/volume.img" -O "$work/partclone.img" -q)")
}
time_whole_partition_work
t_ntfsclone=$(median "${a_ntfsclone[@]}"); t_partclone=$(median "${a_partclone[@]}")

# What each copy holds: ntfsfix -n's verdict (a copy without the volume's backup boot sector is
# reported damaged).
dd if="$work/backup.img" of="$work/copy.img" bs=1M iflag=skip_bytes,count_bytes skip=$(( boot * 512 )) count=$(( count * 512 )) status=none
verdict() { ntfsfix -n "$1" >/dev/null 2>&1 && echo "ntfsfix -n clean" || echo "ntfsfix -n: damaged"; }
printf 'NTFS partition %d MB, %d MB used\n' $(( count / 2048 )) $(( used_bytes / 1048576 ))
printf '  zelvan-cli backup     %6.2f s                            %s\n' "$t_ours" "$(verdict "$work/copy.img")"
printf '  ntfsclone --overwrite %6.2f s   ratio ours/ntfsclone %.2f   %s\n' "$t_ntfsclone" \
  "$(ratio "$t_ours" "$t_ntfsclone")" "$(verdict "$work/ntfsclone.img")"
printf '  partclone.ntfs -b     %6.2f s   ratio ours/partclone %.2f   %s\n' "$t_partclone" \
  "$(ratio "$t_ours" "$t_partclone")" "$(verdict "$work/partclone.img")"
print_whole_partition_work 21
