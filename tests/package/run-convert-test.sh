#!/usr/bin/env bash
# ./run convert from another folder: the file and the output folder on its command line are the
# caller's, relative to where it was typed.
#   run-convert-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
# shellcheck source=tests/package/failures.sh
source "$(dirname "$0")/failures.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home MARVO_CONFIG_DIR=$work/config
mkdir -p "$HOME" "$work/clips"
unset XDG_CONFIG_HOME XDG_VIDEOS_DIR XDG_PICTURES_DIR
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 \
  -c:v libx264 -c:a aac -ac 2 "$work/clips/clip1.mp4"

cd "$work/clips"
output=$(MARVO_BUILD_DIR=$build "$source_dir/run" convert -p 18 -o converted clip1.mp4) ||
  fail "./run convert clip1.mp4 from the clip's folder failed"
# The path is printed as the output folder was given: relative to the caller's folder.
[ "$(realpath -m "$output")" = "$work/clips/converted/clip1_(new).avi" ] || fail "output: '$output'"
[ -s "$work/clips/converted/clip1_(new).avi" ] || fail "no output in the caller's folder"
[ ! -e "$source_dir/converted" ] || fail "the output folder was made in the source tree"

finish "./run convert takes its paths from the caller's folder"
