#!/usr/bin/env bash
# Today's files in the preview player, side by side with ffplay on the same files in one run, with
# SDL's offscreen video and dummy sound drivers. Prints a Markdown table (also written to
# <tree>/bench/player-today-results.md). Run by hand:
#   bench/run-player-today-bench.sh                  (a Release tree of its own, build-release)
#   BENCH_TREE=build bench/run-player-today-bench.sh (an existing tree)
# Inputs (made once, with moving detail and pink noise mixed with a tone): a phone's 4K HEVC 10-bit
# 30 fps clip (6 s, MP4) and a 1080p60 H.264 clip (10 s, x264's default B-frames, Matroska).
# - wall time to play each file to its end (Open to the end event; ffplay -autoexit, start to exit),
#   and the player's own pace: wall time against content from the first position report to the last;
# - picture-to-sound: ours |picture time - audio clock| as each picture reaches the display;
#   ffplay's "A-V" status figures; median and 95th percentile;
# - late pictures dropped; CPU time (user + system) of the whole run;
# - open to first picture (ours: median of 3 after a warm-up open);
# - the scrub: paused, 20 thumb moves over the 1080p file in 2 s; how many brought a new picture.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${BENCH_TREE:-build-release}
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$tree" --target marvoplaybench >/dev/null
bench=$PWD/$tree/bin/marvoplaybench
work=$PWD/$tree/bench
mkdir -p "$work"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen

make_clip() {  # file seconds size rate video-codec-arguments...
  local path=$work/$1 seconds=$2 size=$3 rate=$4
  shift 4
  if [ ! -f "$path" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds" \
      -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=$seconds:sample_rate=48000" \
      -f lavfi -i "sine=frequency=440:duration=$seconds:sample_rate=48000" \
      -filter_complex "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[a]" -map 0:v -map "[a]" \
      "$@" -c:a aac -b:a 192k "$path.tmp.${path##*.}" >&2
    mv "$path.tmp.${path##*.}" "$path"
  fi
  echo "$path"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
percentile() {  # fraction
  sort -g | awk -v p="$1" '{v[NR]=$1} END {i=int(p*NR); if (i<p*NR) i++; if (i<1) i=1; printf "%.1f", v[i]}'
}

hevc=$(make_clip phone_4k_hevc10.mp4 6 3840x2160 30 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le \
  -tag:v hvc1 -x265-params log-level=error)
h264=$(make_clip in_1080p60_10s.mkv 10 1920x1080 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p)
# BENCH_INPUTS_ONLY=1: make the inputs now (they take minutes) and measure later.
[ -z "${BENCH_INPUTS_ONLY:-}" ] || exit 0

timed() {  # out-file command... : "wall user system" into out-file; the command's stderr to $work/stderr.txt
  local out=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$out" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" </dev/null ||
    { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
}

# Both players draw into a panel of the same size, as the preview pane does (the picture is scaled
# to it once, not shown at 4K).
export MARVO_BENCH_PANEL=640x360

measure() {  # name file seconds -> one line of figures for both players
  local file=$2 seconds=$3
  timed "$work/ours-time.txt" "$bench" sync "$file" "$seconds"
  read -r _ _ _ oursMedian _ oursP95 _ oursWall _ oursContent _ oursDropped _ paceWall _ paceContent \
    <"$work/stdout.txt"
  read -r _ oursUser oursSystem <"$work/ours-time.txt"
  timed "$work/ffplay-time.txt" ffplay -autoexit -x "${MARVO_BENCH_PANEL%x*}" -y "${MARVO_BENCH_PANEL#*x}" "$file"
  read -r theirWall theirUser theirSystem <"$work/ffplay-time.txt"
  tr '\r' '\n' <"$work/stderr.txt" | grep -o 'A-V: *-\{0,1\}[0-9.]*' |
    awk '{v=$2; if (v<0) v=-v; print v*1000}' >"$work/ffplay-av.txt"
  theirMedian=$(percentile 0.5 <"$work/ffplay-av.txt")
  theirP95=$(percentile 0.95 <"$work/ffplay-av.txt")
  theirDropped=$(tr '\r' '\n' <"$work/stderr.txt" | grep -o 'fd= *[0-9]*' | tail -n 1 | awk '{print $2}')
  first=$("$bench" first-picture "$file" 4 | tail -n +2 | median)
  echo "$1|$seconds|$oursWall|$theirWall|$paceWall|$paceContent|$oursMedian|$theirMedian|$oursP95|$theirP95|$oursDropped|${theirDropped:-?}|$(
    echo "$oursUser $oursSystem" | awk '{print $1 + $2}')|$(echo "$theirUser $theirSystem" | awk '{print $1 + $2}')|$first"
}

a=$(measure "4K HEVC 10-bit 30 fps" "$hevc" 6)
b=$(measure "1080p60 H.264" "$h264" 10)
scrub=$("$bench" scrub "$h264" 20)
load=$(cut -d' ' -f1-3 /proc/loadavg)

row() {  # label field-from-a field-from-b
  local x y
  x=$(echo "$a" | cut -d'|' -f"$2")
  y=$(echo "$b" | cut -d'|' -f"$3")
  echo "| $1 | $x | $y |"
}
{
  echo "| measure (ours / ffplay) | $(echo "$a" | cut -d'|' -f1), $(echo "$a" | cut -d'|' -f2) s | $(echo "$b" | cut -d'|' -f1), $(echo "$b" | cut -d'|' -f2) s |"
  echo "|---|---|---|"
  for pair in "wall to the end, s:3:4" "picture-to-sound median, ms:7:8" "picture-to-sound 95th percentile, ms:9:10" \
    "late pictures dropped:11:12" "CPU time, s:13:14"; do
    label=${pair%%:*}
    rest=${pair#*:}
    f1=${rest%%:*}
    f2=${rest#*:}
    echo "| $label | $(echo "$a" | cut -d'|' -f"$f1") / $(echo "$a" | cut -d'|' -f"$f2") | $(echo "$b" | cut -d'|' -f"$f1") / $(echo "$b" | cut -d'|' -f"$f2") |"
  done
  echo "| our pace: wall / content between the first and last position, s | $(echo "$a" | cut -d'|' -f5) / $(echo "$a" | cut -d'|' -f6) | $(echo "$b" | cut -d'|' -f5) / $(echo "$b" | cut -d'|' -f6) |"
  row "open to first picture (ours), ms" 15 15
  echo "| scrub, 20 moves in 2 s (ours, 1080p60) | | $scrub |"
  echo
  echo "load average at the end: $load"
} | tee "$work/player-today-results.md"
