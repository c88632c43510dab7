#!/usr/bin/env bash
# Today's files in the preview player, side by side with ffplay, with SDL's offscreen video and dummy
# sound drivers. Prints a Markdown table per core count (also written to
# <tree>/bench/player-today-results.md). Run by hand:
#   bench/run-player-today-bench.sh                  (a Release tree of its own, build-release)
#   BENCH_TREE=build bench/run-player-today-bench.sh (an existing tree)
#   RUNS=3 (at least 3), CORES2=6,7 and CORES4=4-7 (the CPUs both players are pinned to)
# Inputs (made once, with moving detail and pink noise mixed with a tone): a phone's 4K HEVC 10-bit
# 30 fps clip (6 s, MP4), a 1080p60 H.264 clip (10 s, x264's default B-frames, Matroska) and a 4K60
# H.264 clip (5 s, Matroska).
# Each run plays every file with our player, then with ffplay, pinned with taskset to the same CPUs;
# the figures are the median of the runs with their range (lowest-highest):
# - wall time without the open: ours from the first position report to the end plus that position,
#   ffplay's from its first status line to its exit plus the clock that line shows;
# - the pace, wall time against content between the first and last position (status line);
# - picture-to-sound: ours |picture time - audio clock| as each picture reaches the display;
#   ffplay's "A-V" status figures; median and 95th percentile;
# - late pictures dropped; CPU time (user + system) of the whole run, the open included;
# - open to first picture (ours, median of 3 after a warm-up open);
# - the scrub: paused, 20 thumb moves over the 1080p file in 2 s; how many brought a new picture.
# Ours paints every picture as the preview pane's panel does (bench/PlayerBench.cpp); the window
# system's flush to the screen is left out for both.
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
h264uhd=$(make_clip in_2160p60_5s.mkv 5 3840x2160 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p)
# BENCH_INPUTS_ONLY=1: make the inputs now (they take minutes) and measure later.
[ -z "${BENCH_INPUTS_ONLY:-}" ] || exit 0
runs=${RUNS:-3}
[ "$runs" -ge 3 ] || { echo "RUNS must be 3 or more" >&2; exit 1; }

timed() {  # out-file command... : "wall user system" into out-file; the command's stderr to $work/stderr.txt
  local out=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$out" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" </dev/null ||
    { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
}

# ffplay's status lines with the moment each arrived: "first-wall first-clock last-wall last-clock
# end-wall" (seconds) into $work/ffplay-pace.txt, the lines themselves into $work/stderr.txt.
paced_ffplay() {  # cpus file
  /usr/bin/time -f "%e %U %S" -o "$work/ffplay-time.txt" taskset -c "$1" \
    ffplay -autoexit -x "${MARVO_BENCH_PANEL%x*}" -y "${MARVO_BENCH_PANEL#*x}" "$2" 2>&1 >/dev/null </dev/null |
    perl -MTime::HiRes=time -e '
      $/ = "\r"; my ($ft, $fc, $lt, $lc);
      open(my $lines, ">", $ARGV[0]) or die;
      while (my $l = <STDIN>) {
        print $lines $l;
        if ($l =~ /^\s*(-?[0-9.]+)\s+A-V:/) { ($ft, $fc) = (time, $1) unless defined $ft; ($lt, $lc) = (time, $1); }
      }
      open(my $out, ">", $ARGV[1]) or die;
      printf $out "%.3f %.3f %.3f %.3f %.3f\n", $ft // 0, $fc // 0, $lt // 0, $lc // 0, time;
    ' "$work/stderr.txt" "$work/ffplay-pace.txt"
}

# Both players draw into a panel of the same size, as the preview pane does (the picture is scaled
# to it once, not shown at 4K).
export MARVO_BENCH_PANEL=640x360

# One run of one file on `cpus`, ours then ffplay's; appends a line of figures to $work/<key>.runs:
# after-open pace-wall pace-content median p95 dropped cpu (ours), the same for ffplay.
measure() {  # key file seconds cpus
  local key=$1 file=$2 seconds=$3 cpus=$4
  timed "$work/ours-time.txt" taskset -c "$cpus" "$bench" sync "$file" "$seconds"
  read -r _ _ _ oursMedian _ oursP95 _ _ _ _ _ oursDropped _ paceWall _ paceContent _ afterOpen <"$work/stdout.txt"
  read -r _ oursUser oursSystem <"$work/ours-time.txt"
  paced_ffplay "$cpus" "$file"
  read -r _ theirUser theirSystem <"$work/ffplay-time.txt"
  read -r firstWall firstClock lastWall lastClock endWall <"$work/ffplay-pace.txt"
  tr '\r' '\n' <"$work/stderr.txt" | grep -o 'A-V: *-\{0,1\}[0-9.]*' |
    awk '{v=$2; if (v<0) v=-v; print v*1000}' >"$work/ffplay-av.txt"
  theirMedian=$(percentile 0.5 <"$work/ffplay-av.txt")
  theirP95=$(percentile 0.95 <"$work/ffplay-av.txt")
  theirDropped=$(tr '\r' '\n' <"$work/stderr.txt" | grep -o 'fd= *[0-9]*' | tail -n 1 | awk '{print $2}')
  echo "$afterOpen $paceWall $paceContent $oursMedian $oursP95 $oursDropped $(echo "$oursUser $oursSystem" | awk '{print $1 + $2}')" \
    "$(echo "$firstWall $firstClock $endWall" | awk '{printf "%.2f", $3 - $1 + $2}')" \
    "$(echo "$firstWall $lastWall" | awk '{printf "%.2f", $2 - $1}')" \
    "$(echo "$firstClock $lastClock" | awk '{printf "%.2f", $2 - $1}')" \
    "$theirMedian $theirP95 ${theirDropped:-0} $(echo "$theirUser $theirSystem" | awk '{print $1 + $2}')" >>"$work/$key.runs"
}

summary() {  # key column -> "median (lowest-highest)"
  cut -d' ' -f"$2" "$work/$1.runs" | sort -g |
    awk '{v[NR]=$1} END {m=(NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2); printf "%g (%g-%g)", m, v[1], v[NR]}'
}

files=("hevc4k|$hevc|6|4K HEVC 10-bit 30 fps, 6 s" "h264hd|$h264|10|1080p60 H.264, 10 s" "h264uhd|$h264uhd|5|4K60 H.264, 5 s")
out=$work/player-today-results.md
: >"$out"
for cpus in "${CORES2:-6,7}" "${CORES4:-4-7}"; do
  count=$(taskset -c "$cpus" nproc)
  for entry in "${files[@]}"; do rm -f "$work/${entry%%|*}.runs"; done
  loadBefore=$(uptime)
  # Alternating: every run plays each file with both players before the next run begins.
  for ((run = 1; run <= runs; ++run)); do
    for entry in "${files[@]}"; do
      IFS='|' read -r key file seconds _ <<<"$entry"
      measure "$key" "$file" "$seconds" "$cpus"
    done
  done
  first=$(taskset -c "$cpus" "$bench" first-picture "$h264" 4 | tail -n +2 | median)
  scrub=$(taskset -c "$cpus" "$bench" scrub "$h264" 20)
  loadAfter=$(uptime)
  {
    echo "$count cores (CPUs $cpus), $runs runs each, median (lowest-highest)."
    echo "Load before: ${loadBefore#*load average: }; after: ${loadAfter#*load average: }."
    echo
    header="| measure (ours / ffplay) |"
    rule="|---|"
    for entry in "${files[@]}"; do
      header="$header ${entry##*|} |"
      rule="$rule---|"
    done
    echo "$header"
    echo "$rule"
    for pair in "wall to the end without the open, s:1:8" "pace, wall between the first and last position, s:2:9" \
      "pace, content between them, s:3:10" "picture-to-sound median, ms:4:11" \
      "picture-to-sound 95th percentile, ms:5:12" "late pictures dropped:6:13" "CPU time, s:7:14"; do
      label=${pair%%:*}
      rest=${pair#*:}
      line="| $label |"
      for entry in "${files[@]}"; do
        line="$line $(summary "${entry%%|*}" "${rest%%:*}") / $(summary "${entry%%|*}" "${rest#*:}") |"
      done
      echo "$line"
    done
    echo
    echo "Open to first picture (ours, 1080p60): $first ms; scrub, 20 moves in 2 s (ours, 1080p60): $scrub."
    echo
  } | tee -a "$out"
done
