#!/usr/bin/env bash
# Builds Zelvorin and starts Zelvan on a demo machine: a DOS disk with a FAT16 C: drive and an
# extended partition holding a FAT16 and an NTFS logical drive, and a second disk assigned as
# its BACKUP drive the way the setup program leaves one.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVORIN_GUI=AUTO >/dev/null
# Only the programs; the tests are test.sh's.
targets="zelvan-cli ntfs-fill"
# The configure step writes whether it found Qt: "yes", or "no" with the reason.
gui_status="no the configure step did not say whether it found Qt"
if [ -f build-demo/zelvan-gui-status.txt ]; then read -r gui_status < build-demo/zelvan-gui-status.txt; fi
if [ "$gui_status" = yes ]; then
  targets="$targets Zelvan"
else
  echo "demo.sh: Zelvan is not built (${gui_status#no }); showing the information tables instead."
fi
ninja -C build-demo $targets
mkdir -p demo
if [ ! -f demo/dos.img ]; then
  python3 tools/build_test_disk.py tests/disks/demo.json demo/dos.img --ntfs-fill build-demo/tools/ntfs-fill
  python3 tools/build_test_disk.py --backup-of demo/dos.img --cylinders 64 demo/backup.img
fi
cat > demo/machine.ini <<'INI'
; The demo machine: disk 0 is the DOS drive, disk 1 its BACKUP drive.
[PhysicalDrive0]
Path=dos.img
Heads=16
SectorsPerTrack=63
[PhysicalDrive1]
Path=backup.img
Heads=16
SectorsPerTrack=63
INI
export ZELVORIN_MACHINE="$PWD/demo/machine.ini"
if [ "$gui_status" = yes ]; then
  exec build-demo/Zelvan "$@"
fi
# Without the windows, show what Zelvan sees at start-up.
cli="build-demo/zelvan-cli --appdir demo"
for table in drives logical backup-drives "technical 1" "technical 2" summary; do
  echo "== $table"
  $cli $table
done
