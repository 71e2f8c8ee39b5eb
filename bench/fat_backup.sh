#!/usr/bin/env bash
# Times a FAT16 backup by zelvan-cli against partclone.fat (image to image) and a plain copy of
# the used bytes, on one FAT16 partition of about 400 MB filled to about 60%, in one run, and
# prints the ratios. Usage: bench/fat_backup.sh [BUILD_DIR]  (default build-bench, Release)
# FAT16 holds at most 65,524 clusters: a larger BENCH_SCALE takes larger clusters (2 and 4 only).
sectors_per_cluster=$(( 16 * ${BENCH_SCALE:-1} ))
partition_fields='"fs": "fat16", "serial": "BE4C-0001", "sectors_per_cluster": '$sectors_per_cluster
peer_packages=partclone
source "$(dirname "$0")/common.sh"

used_bytes=$(( $(fsck.fat -n "$work/volume.img" | sed -n 's#.*, \([0-9]*\)/[0-9]* clusters#\1#p') * sectors_per_cluster * 512 ))
# partclone writes into an existing target of the partition's size.
truncate -s $(( count * 512 )) "$work/partclone.img"

a_partclone=()
peer_round() { a_partclone+=("$(seconds partclone.fat -b -s "$work/volume.img" -O "$work/partclone.img" -q)"); }
time_whole_partition_work
t_partclone=$(median "${a_partclone[@]}")

# A copy that is not whole is no result: each copy is judged by fsck.fat.
dd if="$work/backup.img" of="$work/copy.img" bs=1M iflag=skip_bytes,count_bytes skip=$(( boot * 512 )) count=$(( count * 512 )) status=none
verdict() { fsck.fat -n "$1" >/dev/null 2>&1 && echo "fsck.fat -n clean" || echo "fsck.fat -n: damaged"; }
printf 'FAT16 partition %d MB, %d MB used\n' $(( count / 2048 )) $(( used_bytes / 1048576 ))
printf '  zelvan-cli backup   %6.2f s                            %s\n' "$t_ours" "$(verdict "$work/copy.img")"
printf '  partclone.fat -b    %6.2f s   ratio ours/partclone %.2f   %s\n' "$t_partclone" \
  "$(ratio "$t_ours" "$t_partclone")" "$(verdict "$work/partclone.img")"
print_whole_partition_work 19
