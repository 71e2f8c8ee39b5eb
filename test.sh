#!/usr/bin/env bash
# Builds Zelvorin with AddressSanitizer and UBSan and runs every test, then each fuzz program
# briefly.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVORIN_SANITIZE=ON >/dev/null
ninja -C build-test
(cd build-test && ctest --output-on-failure -j2 --timeout 900)
# Each fuzz program for a few seconds over its seeds (clang build in build-fuzz).
tools/fuzz.sh --all 8
