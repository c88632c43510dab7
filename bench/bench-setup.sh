# shellcheck shell=bash
# Sourced by the benchmark scripts from the source folder: builds the release target named in $1
# and offers the shared inputs and helpers (the timing of bench/bench-timing.sh among them). For the
# marvoconv benchmarks, MARVOCONV=build/bin/marvoconv takes a program built already instead (no
# release build; the inputs then live beside that tree). Either way $conv is the marvoconv to time.
source bench/bench-timing.sh

if [ "$1" = marvoconv ] && [ -n "${MARVOCONV:-}" ]; then
  conv=$(realpath "$MARVOCONV")
  work=$(dirname "$(dirname "$conv")")/bench
else
  scripts/install-deps.sh
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-release --target "$1" >/dev/null
  conv=$PWD/build-release/bin/marvoconv
  work=$PWD/build-release/bench
fi
mkdir -p "$work"

make_input() {  # name size seconds: testsrc2 + a stereo tone, H.264/AAC in Matroska, 30 fps
  local path=$work/$1.mkv
  if [ ! -f "$path" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$2:rate=30:duration=$3" \
      -f lavfi -i "sine=frequency=440:duration=$3:sample_rate=48000" \
      -c:v libx264 -preset veryfast -crf 20 -c:a aac -b:a 192k -ac 2 "$path.tmp.mkv"
    mv "$path.tmp.mkv" "$path"
  fi
  echo "$path"
}
