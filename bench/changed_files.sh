#!/usr/bin/env bash
# Times the changed-files backup against a full backup of the same state, on a FAT16 and on an
# NTFS partition of about 400 MB (480 files of 500 KB in 60 folders), after about 1% of the
# files changed: changed in place, grown, added, deleted. Medians of BENCH_REPEAT rounds (default
# 3; each round puts the BACKUP drive and the settings back as they were before the change);
# prints the ratios and peak memory, and checks that the updated copy equals the source (FAT16:
# fsck.fat -n, mtools listings and file bytes; NTFS: ntfsfix -n, ntfsls listings and ntfscmp).
# BENCH_SCALE=10 is the 4 GB case.
# Usage: bench/changed_files.sh [BUILD_DIR]   (default build-bench, Release)
if [ -z "${ZELVORIN_BENCH_FS:-}" ]; then
  ZELVORIN_BENCH_FS=fat16 "$0" "$@" && ZELVORIN_BENCH_FS=ntfs "$0" "$@"
  exit
fi
scale=${BENCH_SCALE:-1}
if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
  # Clusters of 8 KB at 400 MB, doubled with the scale so that the FAT keeps fewer than 65,525
  # (64 KB at BENCH_SCALE=10, the 4 GB case).
  spc=16
  while (( spc < 128 && spc < 16 * scale )); do spc=$(( spc * 2 )); done
  partition_fields='"fs": "fat16", "serial": "BE4C-0002", "sectors_per_cluster": '$spc
else
  partition_fields='"fs": "ntfs", "serial": "0BE4C0000000A002", "cluster_size": 4096'
fi
peer_packages=partclone
source "$(dirname "$0")/common.sh"

if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
  # Changed with mtools, in each group of 60 folders: two files rewritten in place, one grown,
  # two added (one in a new folder), one deleted.
  head -c 512000 /dev/urandom > "$work/inplace.bin"
  head -c 2000000 /dev/urandom > "$work/grown.bin"
  head -c 700000 /dev/urandom > "$work/new.bin"
  m=(-i "$work/volume.img")
  for ((g = 0; g < scale; g++)); do
    o=$(( 60 * g ))
    mcopy -o "${m[@]}" "$work/inplace.bin" "::/Folder $(( o + 3 ))/Data file A$(( o + 3 )).bin"
    mcopy -o "${m[@]}" "$work/inplace.bin" "::/Folder $(( o + 40 ))/Data file C$(( o + 40 )).bin"
    mcopy -o "${m[@]}" "$work/grown.bin" "::/Folder $(( o + 17 ))/Data file B$(( o + 17 )).bin"
    mcopy "${m[@]}" "$work/new.bin" "::/Folder $(( o + 5 ))/New file 1.bin"
    mmd "${m[@]}" "::/New folder $g"
    mcopy "${m[@]}" "$work/new.bin" "::/New folder $g/New file 2.bin"
    mdel "${m[@]}" "::/Folder $(( o + 59 ))/Data file H$(( o + 59 )).bin"
  done
else
  # The same volume as the builder (libntfs-3g) makes it with the last files of the last
  # folders changed, so that the other files keep their records and clusters: of the last three
  # folders (three in each 60) one loses its file H, one has it rewritten in place, one has it
  # grown, and the last folder gets two new files (two in each 60); the changed folders get new
  # times, as the system gives them. (The root keeps its time: the builder's clock is the root's
  # time, and a new one would give every index entry new times.)
  python3 - "$work/disk.json" "$work/changed.json" <<'PY'
import json, os, sys
disk = json.load(open(sys.argv[1]))
p = disk["partitions"][0]
scale = int(os.environ.get("BENCH_SCALE", "1"))
folders, changed = 60 * scale, 3 * scale
when = "2001-01-01 10:00:00"
last = range(folders - changed + 1, folders + 1)
items = []
for item in p["items"]:
    if item["path"] == "Folder {n}":
        items.append(dict(item, count=folders - changed))
        items += [{"path": "Folder %d" % n, "folder": True, "date": when} for n in last]
    elif item["path"] == "Folder {n}/Data file H{n}.bin":
        items.append(dict(item, count=folders - changed))
        for k, n in enumerate(last):
            if k % 3 == 1:
                items.append({"path": "Folder %d/Data file H%d.bin" % (n, n), "content": "y" * 512000, "date": when})
            elif k % 3 == 2:
                items.append({"path": "Folder %d/Data file H%d.bin" % (n, n), "size": 2000000, "date": when})
    else:
        items.append(item)
items.append({"path": "Folder %d/New file {n}.bin" % folders, "count": 2 * scale, "size": 700000, "date": when})
p["items"] = items
json.dump(disk, open(sys.argv[2], "w"))
PY
  python3 "$root/tools/build_test_disk.py" "$work/changed.json" "$work/changed.img" \
    --ntfs-fill "$build/tools/ntfs-fill" >/dev/null
  dd if="$work/changed.img" of="$work/volume.img" bs=1M iflag=skip_bytes,count_bytes skip=$(( boot * 512 )) count=$(( count * 512 )) status=none
fi
dd if="$work/volume.img" of="$work/dos.img" bs=1M oflag=seek_bytes seek=$(( boot * 512 )) conv=notrunc status=none

# The BACKUP drive and the settings as the change found them, put back before each round's
# changed-files backup.
cp --sparse=always "$work/backup.img" "$work/backup.before"
cp "$work/Zelvorin.ini" "$work/Zelvorin.before"
if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
  used_bytes=$(( $(fsck.fat -n "$work/volume.img" | sed -n 's#.*, \([0-9]*\)/[0-9]* clusters#\1#p') * spc * 512 ))
else
  info=$(ntfscluster -i "$work/volume.img")
  used_bytes=$(( $(sed -n 's/^bytes per volume *: *\([0-9]*\).*/\1/p' <<<"$info") - \
                 $(sed -n 's/^bytes of free space *: *\([0-9]*\).*/\1/p' <<<"$info") ))
fi
truncate -s "$used_bytes" "$work/raw.img"
truncate -s $(( count * 512 )) "$work/peer.img"
a_files=() a_full=() a_nothing=() a_raw=() a_partclone=() a_ntfsclone=()
: > "$work/peaks.files"
for ((i = 0; i < rounds; i++)); do
  if (( i > 0 )); then
    cp --sparse=always "$work/backup.before" "$work/backup.img"
    cp "$work/Zelvorin.before" "$work/Zelvorin.ini"
  fi
  : > "$work/peaks"
  a_files+=("$(seconds ours files-backup C:)")
  cat "$work/peaks" >> "$work/peaks.files"
  if (( i == 0 )); then
    dd if="$work/backup.img" of="$work/copy.img" bs=1M iflag=skip_bytes,count_bytes skip=$(( boot * 512 )) count=$(( count * 512 )) status=none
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
  fi
  a_full+=("$(seconds ours backup)")
  # A changed-files backup right after a full one: nothing changed.
  a_nothing+=("$(seconds ours files-backup C:)")
  # The peers copy the changed volume whole (they have no changed-files way); dd copies as many
  # bytes as the volume uses, over an image of its own.
  a_raw+=("$(seconds dd if="$work/volume.img" of="$work/raw.img" bs=1M count=$(( used_bytes / 1048576 )) conv=notrunc status=none)")
  if [ "$ZELVORIN_BENCH_FS" = fat16 ]; then
    a_partclone+=("$(seconds partclone.fat -b -s "$work/volume.img" -O "$work/peer.img" -q)")
  else
    a_partclone+=("$(seconds partclone.ntfs -b -s "$work/volume.img" -O "$work/peer.img" -q)")
    a_ntfsclone+=("$(seconds ntfsclone --force --overwrite "$work/peer.img" "$work/volume.img")")
  fi
done
rm -f "$work/backup.before"
t_files=$(median "${a_files[@]}"); t_full=$(median "${a_full[@]}"); t_nothing=$(median "${a_nothing[@]}")
t_raw=$(median "${a_raw[@]}"); t_partclone=$(median "${a_partclone[@]}")
t_ntfsclone=""; [ ${#a_ntfsclone[@]} = 0 ] || t_ntfsclone=$(median "${a_ntfsclone[@]}")
p_files=$(sort -n "$work/peaks.files" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')

files_total=$(( 480 * scale ))
printf '%s partition %d MB (%d MB used), %d files of 500 KB, about 1%% changed\n' "$ZELVORIN_BENCH_FS" \
  $(( count / 2048 )) $(( used_bytes / 1048576 )) "$files_total"
printf '  zelvan-cli files-backup  %6.2f s   %s; peak memory %s MB\n' "$t_files" "$verdict" "$p_files"
printf '  zelvan-cli backup        %6.2f s   ratio files-backup/backup %.3f\n' "$t_full" "$(ratio "$t_files" "$t_full")"
printf '  files-backup, unchanged  %6.2f s   ratio to backup %.3f\n' "$t_nothing" "$(ratio "$t_nothing" "$t_full")"
printf '  dd of the used bytes     %6.2f s   files-backup/dd %.3f   backup/dd %.2f\n' "$t_raw" \
  "$(ratio "$t_files" "$t_raw")" "$(ratio "$t_full" "$t_raw")"
printf '  partclone -b             %6.2f s   files-backup/partclone %.3f   backup/partclone %.2f\n' "$t_partclone" \
  "$(ratio "$t_files" "$t_partclone")" "$(ratio "$t_full" "$t_partclone")"
if [ -n "$t_ntfsclone" ]; then
  printf '  ntfsclone --overwrite    %6.2f s   files-backup/ntfsclone %.3f   backup/ntfsclone %.2f\n' "$t_ntfsclone" \
    "$(ratio "$t_files" "$t_ntfsclone")" "$(ratio "$t_full" "$t_ntfsclone")"
fi
