#!/usr/bin/env bash
# Times the changed-files backup against a full backup of the same state, on a FAT16 and on an
# NTFS partition of about 400 MB (480 files of 500 KB in 60 folders), after about 1% of the
# files changed: changed in place, grown, added, deleted. One run each; prints the ratios and
# checks that the updated copy equals the source (FAT16: fsck.fat -n, mtools listings and file
# bytes; NTFS: ntfsfix -n, ntfsls listings and ntfscmp).
# Usage: bench/changed_files.sh [BUILD_DIR]   (default build-bench, Release)
if [ -z "${ZELVORIN_BENCH_FS:-}" ]; then
  ZELVORIN_BENCH_FS=fat16 "$0" "$@" && ZELVORIN_BENCH_FS=ntfs "$0" "$@"
  exit
fi
if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
  partition_fields='"fs": "fat16", "serial": "BE4C-0002", "sectors_per_cluster": 16'
else
  partition_fields='"fs": "ntfs", "serial": "0BE4C0000000A002", "cluster_size": 4096'
fi
peer_packages=""
source "$(dirname "$0")/common.sh"

if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
  # Changed with mtools: two files rewritten in place, one grown, two added (one in a new
  # folder), one deleted.
  head -c 512000 /dev/urandom > "$work/inplace.bin"
  head -c 2000000 /dev/urandom > "$work/grown.bin"
  head -c 700000 /dev/urandom > "$work/new.bin"
  m=(-i "$work/volume.img")
  mcopy -o "${m[@]}" "$work/inplace.bin" "::/Folder 3/Data file A3.bin"
  mcopy -o "${m[@]}" "$work/inplace.bin" "::/Folder 40/Data file C40.bin"
  mcopy -o "${m[@]}" "$work/grown.bin" "::/Folder 17/Data file B17.bin"
  mcopy "${m[@]}" "$work/new.bin" "::/Folder 5/New file 1.bin"
  mmd "${m[@]}" "::/New folder"
  mcopy "${m[@]}" "$work/new.bin" "::/New folder/New file 2.bin"
  mdel "${m[@]}" "::/Folder 59/Data file H59.bin"
else
  # The same volume as the builder (libntfs-3g) makes it with the last files of the last
  # folders changed, so that the other files keep their records and clusters: H58 deleted, H59
  # rewritten in place, H60 grown, two files added to folder 60; the changed folders get new
  # times, as the system gives them. (The root keeps its time: the builder's clock is the root's
  # time, and a new one would give every index entry new times.)
  python3 - "$work/disk.json" "$work/changed.json" <<'PY'
import json, sys
disk = json.load(open(sys.argv[1]))
p = disk["partitions"][0]
items = []
for item in p["items"]:
    if item["path"] == "Folder {n}":
        items.append(dict(item, count=57))
        items += [{"path": "Folder %d" % n, "folder": True, "date": "2001-01-01 10:00:00"} for n in (58, 59, 60)]
    elif item["path"] == "Folder {n}/Data file H{n}.bin":
        items.append(dict(item, count=57))
        items.append({"path": "Folder 59/Data file H59.bin", "content": "y" * 512000, "date": "2001-01-01 10:00:00"})
        items.append({"path": "Folder 60/Data file H60.bin", "size": 2000000, "date": "2001-01-01 10:00:00"})
    else:
        items.append(item)
items.append({"path": "Folder 60/New file {n}.bin", "count": 2, "size": 700000, "date": "2001-01-01 10:00:00"})
p["items"] = items
json.dump(disk, open(sys.argv[2], "w"))
PY
  python3 "$root/tools/build_test_disk.py" "$work/changed.json" "$work/changed.img" \
    --ntfs-fill "$build/tools/ntfs-fill" >/dev/null
  dd if="$work/changed.img" of="$work/volume.img" bs=512 skip="$boot" count="$count" status=none
fi
dd if="$work/volume.img" of="$work/dos.img" bs=512 seek="$boot" conv=notrunc status=none

t_files=$(seconds "${cli[@]}" files-backup C:)
dd if="$work/backup.img" of="$work/copy.img" bs=512 skip="$boot" count="$count" status=none
if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
  tree() {
    mdir -/ -a -i "$1" :: | grep -v -e 'bytes free' -e Volume
    mattrib -/ -i "$1" ::
    rm -rf "$1.files"; mkdir "$1.files"; mcopy -s -n -i "$1" "::/*" "$1.files"
    (cd "$1.files" && find . -type f -print0 | sort -z | xargs -0 md5sum)
  }
  check() { fsck.fat -n "$work/copy.img" >/dev/null 2>&1 && [ "$(tree "$work/volume.img")" == "$(tree "$work/copy.img")" ]; }
  checked="fsck.fat -n clean, mtools listings and bytes equal"
else
  tree() { ntfsls -R -l -F "$1"; ntfsls -R -x -F "$1"; }
  # ntfscmp prints its progress and, for volumes that differ, one line per difference.
  differences() { ntfscmp "$work/volume.img" "$work/copy.img" | tr '\r' '\n' | grep -v -e 'percent completed' -e '^ntfscmp v' -e '^$'; }
  check() { ntfsfix -n "$work/copy.img" >/dev/null 2>&1 && [ "$(tree "$work/volume.img")" == "$(tree "$work/copy.img")" ] && [ -z "$(differences)" ]; }
  checked="ntfsfix -n clean, ntfsls listings equal, ntfscmp finds no difference"
fi
if check; then verdict="copy equals the source: $checked"; else verdict="copy DIFFERS from the source"; fi
t_full=$(seconds "${cli[@]}" backup)

printf '%s partition %d MB, 480 files of 500 KB, about 1%% changed\n' "$ZELVORIN_BENCH_FS" $(( count / 2048 ))
printf '  zelvan-cli files-backup  %6.2f s   %s\n' "$t_files" "$verdict"
printf '  zelvan-cli backup        %6.2f s   ratio files-backup/backup %.3f\n' "$t_full" "$(ratio "$t_files" "$t_full")"
