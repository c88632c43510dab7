#!/usr/bin/env bash
# Makes the Debian package with CPack and prints its path:
#   scripts/make-package.sh                      configure and build the release tree (build-release)
#                                                and package it into build-release/package/
#   scripts/make-package.sh BUILD_DIR [OUT_DIR]  package a tree that is already built (the test tree
#                                                too: CPack strips the programs it packs)
# The package's dependencies come from dpkg-shlibdeps; its programs look for their data beside
# them in /usr/share/marvovideoconverter whatever prefix the tree was configured for.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
  scripts/install-deps.sh --package
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-release >&2
fi
build=$(realpath "${1:-build-release}")
out=$(realpath -m "${2:-$build/package}")

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "make-package: $build is not a configured build tree" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out"
# CPack's own log goes to standard error so that standard output is the package's path alone.
(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$out" >&2)
package=$(find "$out" -maxdepth 1 -name 'marvovideoconverter_*.deb' -print -quit)
if [ -z "$package" ]; then
  echo "make-package: CPack made no package (see its log above)" >&2
  exit 1
fi
echo "$package"
