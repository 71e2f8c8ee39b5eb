#!/usr/bin/env bash
# Times the changed-files backup of a FAT16 partition of about 400 MB (480 files of 500 KB)
# after about 1% of its files changed (in place, grown, new, deleted) against a full backup of
# the same state, in one run, prints the ratio, and checks that the updated copy equals the
# source (mtools listings and file bytes). Usage: bench/changed_files.sh [BUILD_DIR]
# (default build-bench, Release)
partition_fields='"fs": "fat16", "serial": "BE4C-0002", "sectors_per_cluster": 16'
peer_packages=""
source "$(dirname "$0")/common.sh"

# About 1% of the 480 files: two changed in place, one grown, two new, one deleted.
head -c 512000 /dev/urandom > "$work/inplace.bin"
head -c 2000000 /dev/urandom > "$work/grown.bin"
head -c 700000 /dev/urandom > "$work/new.bin"
m=(-i "$work/part.img")
mcopy -o "${m[@]}" "$work/inplace.bin" "::/Folder 3/Data file A3.bin"
mcopy -o "${m[@]}" "$work/inplace.bin" "::/Folder 40/Data file C40.bin"
mcopy -o "${m[@]}" "$work/grown.bin" "::/Folder 17/Data file B17.bin"
mcopy "${m[@]}" "$work/new.bin" "::/Folder 5/New file 1.bin"
mmd "${m[@]}" "::/New folder"
mcopy "${m[@]}" "$work/new.bin" "::/New folder/New file 2.bin"
mdel "${m[@]}" "::/Folder 59/Data file H59.bin"
dd if="$work/part.img" of="$work/dos.img" bs=512 seek="$boot" conv=notrunc status=none

t_files=$(seconds "${cli[@]}" files-backup C:)
dd if="$work/backup.img" of="$work/copy.img" bs=512 skip="$boot" count="$count" status=none
tree() {
  mdir -/ -a -i "$1" :: | grep -v -e 'bytes free' -e Volume
  mattrib -/ -i "$1" ::
  rm -rf "$1.files"; mkdir "$1.files"; mcopy -s -n -i "$1" "::/*" "$1.files"
  (cd "$1.files" && find . -type f -print0 | sort -z | xargs -0 md5sum)
}
if fsck.fat -n "$work/copy.img" >/dev/null 2>&1 && [ "$(tree "$work/part.img")" == "$(tree "$work/copy.img")" ]; then
  verdict="copy equals the source, fsck.fat -n clean"
else
  verdict="copy DIFFERS from the source"
fi
t_full=$(seconds "${cli[@]}" backup)

printf 'FAT16 partition %d MB, 480 files of 500 KB, 6 changed\n' $(( count / 2048 ))
printf '  zelvan-cli files-backup  %6.2f s   %s\n' "$t_files" "$verdict"
printf '  zelvan-cli backup        %6.2f s   ratio files-backup/backup %.3f\n' "$t_full" "$(ratio "$t_files" "$t_full")"
echo "NTFS: the changed-files backup of NTFS partitions is not part of this build; nothing to time."
