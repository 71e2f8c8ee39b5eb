#!/usr/bin/env bash
# Builds the Debian package of Zelvorin (an optimised build in build-package/) with cpack,
# checks it with lintian (any error or warning fails the script) and, as root, installs it
# and runs it (tools/test-package.sh). Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVORIN_TEST_HOOKS=OFF -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" >/dev/null
ninja -C build-package Zelvan Morrack zelvan-cli setup-files package-changelog >/dev/null
rm -f build-package/zelvorin_*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/zelvorin_*.deb)
lintian --fail-on error,warning --tag-display-limit 0 "$package"
tools/test-package.sh "$package" >&2
echo "$package"
