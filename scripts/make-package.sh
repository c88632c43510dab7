#!/usr/bin/env bash
# Makes the two Debian packages with CPack, marvoconv (the converter and the profiles) and
# marvovideoconverter (the window, which depends on marvoconv), and prints their paths, one a line:
#   scripts/make-package.sh                      configure and build the release tree (build-release)
#                                                and package them into build-release/package/
#   scripts/make-package.sh BUILD_DIR [OUT_DIR]  package a tree that is already built (the test tree
#                                                too: CPack strips the programs it packs)
# The packages' dependencies come from dpkg-shlibdeps; the programs look for their data beside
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
# CPack's own log goes to standard error so that standard output is the packages' paths alone.
(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$out" >&2)
for name in marvoconv marvovideoconverter; do
  package=$(find "$out" -maxdepth 1 -name "${name}_*.deb" -print -quit)
  if [ -z "$package" ]; then
    echo "make-package: CPack made no $name package (see its log above)" >&2
    exit 1
  fi
  echo "$package"
done
