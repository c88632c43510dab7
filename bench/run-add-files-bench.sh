#!/usr/bin/env bash
# Times adding a folder of 100 clips to the main window (drop of the folder until the last row is
# in), RUNS times (default 5), on the offscreen platform. The clips are copies of one 10 s H.264/AAC
# Matroska file, so every file costs the same to read.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j2 --target add_files_bench >/dev/null

folder=build-release/bench/add-files
if [ ! -f "$folder/clip-100.mkv" ]; then
  mkdir -p "$folder"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -preset medium -c:a aac -ac 2 "$folder/source.mkv"
  for i in $(seq -w 1 100); do cp "$folder/source.mkv" "$folder/clip-$i.mkv"; done
  rm "$folder/source.mkv"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" MARVO_CONFIG_DIR="$home/config" QT_QPA_PLATFORM=offscreen \
  build-release/bin/add_files_bench "$PWD/$folder" "${RUNS:-5}"
