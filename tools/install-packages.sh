#!/usr/bin/env bash
# Installs the Debian packages Zelvorin needs to build, test and run its demo, when missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config python3
  libgtest-dev
  dosfstools mtools ntfs-3g ntfs-3g-dev fdisk
  qemu-system-x86
  qt6-base-dev fonts-dejavu-core fonts-dejavu-extra
  xvfb xauth xdotool openbox dbus-daemon
  libxcb1-dev
  python3-libfsntfs
  libmspack-dev mscompress desktop-file-utils lintian dpkg-dev file xdg-utils pkexec e2fsprogs
  clang libclang-rt-14-dev
  libblkid-dev e2fsprogs
  tzdata systemd
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
