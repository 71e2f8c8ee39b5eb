#!/usr/bin/env bash
# Installs the Debian package with dpkg, runs zelvan-cli from it as root with an empty
# environment on a DOS disk attached as a loop device (no machine file: the host's disks), and
# checks that the programs wrote their settings in /var/lib/zelvorin and nothing under /usr.
# Removes the package and the loop device at the end. Needs root; says so and stops otherwise.
set -euo pipefail
package=$(realpath "$1")
cd "$(dirname "$0")/.."
if [[ $(id -u) != 0 ]]; then
  echo "test-package: skipped: installing a package and attaching a loop device need root"
  exit 0
fi
if dpkg-query -W -f='${Status}' zelvorin 2>/dev/null | grep -q "install ok installed"; then
  echo "test-package: a zelvorin package is installed on this machine; remove it first" >&2
  exit 1
fi
if [[ -e /var/lib/zelvorin ]]; then
  echo "test-package: /var/lib/zelvorin exists from an earlier install; remove it first" >&2
  exit 1
fi

scratch=$(mktemp -d)
loop=""
cleanup() {
  [[ -n $loop ]] && losetup -d "$loop" || true
  dpkg --purge zelvorin >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A DOS disk of four 8 MB cylinders (the 255 x 63 geometry a loop device reports) with a FAT16 C:.
echo '{"cylinders": 4, "heads": 255, "sectors_per_track": 63, "partitions": [{"fs": "fat16", "cylinders": 3}]}' |
  python3 tools/build_test_disk.py - "$scratch/dos.img" >/dev/null
loop=$(losetup -f --show "$scratch/dos.img")

dpkg -i "$package" >/dev/null
# The package's files with their hashes, and every name in its own folders under /usr.
package_files() {
  dpkg -L zelvorin | while read -r f; do if [[ -f $f ]]; then sha256sum "$f"; fi; done
  for folder in /usr/lib/zelvorin /usr/libexec/zelvorin /usr/share/zelvorin; do
    if [[ -e $folder ]]; then find "$folder" -xdev | sort; fi
  done
}
# The hook by which tests kill a run after some device writes belongs to test builds only: the
# packaged programs neither hold its name nor obey it.
for program in /usr/bin/zelvan-cli /usr/bin/Zelvan /usr/bin/Morrack; do
  if [[ -f $program ]] && grep -q ZELVORIN_SIGNAL_AFTER_WRITES "$program"; then
    echo "test-package: $program holds the test hook ZELVORIN_SIGNAL_AFTER_WRITES" >&2
    exit 1
  fi
done
before=$(package_files)
touch "$scratch/marker"

fail() { echo "test-package: $*" >&2; exit 1; }
out=$(env -i /usr/bin/zelvan-cli drives) || fail "zelvan-cli drives failed: $out"
grep -q "$loop" <<<"$out" || fail "zelvan-cli drives does not list $loop: $out"
out=$(env -i /usr/bin/zelvan-cli integrity daily) || fail "zelvan-cli integrity daily failed: $out"
[[ -f /var/lib/zelvorin/Zelvorin.ini ]] || fail "no settings file in /var/lib/zelvorin"
grep -qi "^IntOption=" /var/lib/zelvorin/Zelvorin.ini || fail "the settings file holds no IntOption"
[[ $(package_files) == "$before" ]] || fail "the package's files changed while the programs ran"
written=$(find /usr -xdev -newer "$scratch/marker" \( -type f -o -type d \) -print 2>/dev/null | head -5)
[[ -z $written ]] || fail "written under /usr: $written"
echo "test-package: zelvan-cli from the package listed $loop and kept its settings in /var/lib/zelvorin"
