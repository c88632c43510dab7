#!/usr/bin/env bash
# Pictures of the real program's windows under a virtual X server, into build/screenshots/: the
# main window with three clips in its list in each of the seven colour themes and both languages,
# maximised on the 1920x1080 screen, and while its preview plays the first clip, the folder
# chooser, the about box, the preferences, profile settings, crop, file information, watermark and
# trim dialogs (the trim dialog playing the clip and after its end), the file information of every other clip (a film
# with two sound tracks and subtitles, an HDR clip, a song), the list at 1400 pixels wide, the Add
# dialog's open list of file types, the open format list and an open list of the profile settings
# in every theme, and the splash; then all of them again at a scale factor of 2
# (a HiDPI desktop) into scale2/. A fresh settings folder is used every time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target marvovideoconverter >/dev/null

out=build/screenshots
clips=build/screenshot-clips
mkdir -p "$out" "$clips"
make_clip() {
  local name=$1; shift
  [ -f "$clips/$name" ] || ffmpeg -nostdin -v error -y "$@" "$clips/$name"
}
make_clip "Holiday by the sea.mkv" -f lavfi -i testsrc2=size=640x360:rate=25:duration=12 \
  -f lavfi -i sine=frequency=440:duration=12 -c:v libx264 -preset medium -c:a aac -ac 2
make_clip "家庭录像 2023.mp4" -f lavfi -i smptebars=size=640x480:rate=25:duration=65 \
  -f lavfi -i sine=frequency=330:duration=65 -c:v mpeg4 -q:v 6 -c:a aac -ac 2
make_clip "concert.mp3" -f lavfi -i sine=frequency=220:duration=200 -c:a libmp3lame
printf '1\n00:00:01,000 --> 00:00:04,000\nWelcome to the show\n\n' >"$clips/subtitles.srt"
make_clip "Film with two tracks.mkv" -f lavfi -i testsrc2=size=1280x720:rate=24000/1001:duration=10 \
  -f lavfi -i sine=frequency=440:duration=10 -f lavfi -i sine=frequency=660:duration=10 -i "$clips/subtitles.srt" \
  -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset fast -c:a:0 aac -ac:a:0 2 -c:a:1 libopus -c:s subrip \
  -metadata:s:a:0 language=eng -metadata:s:a:0 title=Stereo -metadata:s:a:1 language=fre \
  -metadata:s:a:1 title=Commentary -metadata:s:s:0 language=eng
make_clip "Sunset HDR.mp4" -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 -pix_fmt yuv420p10le \
  -c:v libx265 -x265-params log-level=error -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc \
  -tag:v hvc1

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The preview plays silently: a screenshot run has no use for sound and may have no sound device.
# A full HD screen; then the same screen at a scale factor of 2 (a HiDPI desktop), into scale2/.
shoot() {
  local folder=$1; shift
  rm -rf "$home/config"
  env HOME="$home" MARVO_CONFIG_DIR="$home/config" SDL_AUDIODRIVER=dummy "$@" \
    xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/marvovideoconverter --screenshots "$folder" \
    "$PWD/$clips/Holiday by the sea.mkv" "$PWD/$clips/家庭录像 2023.mp4" "$PWD/$clips/concert.mp3" \
    "$PWD/$clips/Film with two tracks.mkv" "$PWD/$clips/Sunset HDR.mp4"
}
shoot "$out"
shoot "$out/scale2" QT_SCALE_FACTOR=2
