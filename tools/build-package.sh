#!/usr/bin/env bash
# Builds the Debian package of Zelvorin (an optimised build in build-package/) with cpack and
# checks it with lintian; lintian errors fail the script. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-package Zelvan Ornivel Morrack zelvan-cli setup-files package-changelog >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/zelvorin_*.deb)
lintian --fail-on error --tag-display-limit 0 "$package"
echo "$package"
