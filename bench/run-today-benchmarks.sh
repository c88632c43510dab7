#!/usr/bin/env bash
# Today's output profiles (constant-quality H.264, H.265, VP9 and AV1, "change container only")
# timed against the ffmpeg tool running the same encoders with the same settings, alternating the
# two in one run after an untimed round (bench/bench-timing.sh). Prints median wall time, CPU time
# (user + system) and peak memory of each, and the ratios. Run by hand:
#   bench/run-today-benchmarks.sh                         (RUNS=3; 720p 30 s and 1080p 10 s inputs)
#   CASES="h264-same remux-mkv" INPUTS=720p bench/run-today-benchmarks.sh
#   SECONDS_720P=4 SECONDS_1080P=2 bench/run-today-benchmarks.sh     (short inputs, a quick look)
#   MARVOCONV=build/bin/marvoconv bench/run-today-benchmarks.sh     (a tree built already)
#   BIG=1 bench/run-today-benchmarks.sh   (also "change container only" of a file of about 1 GB,
#                                          against copying the same file with cp and with the
#                                          ffmpeg tool, each from a cold page cache)
#   CASES=none BIG=1 bench/run-today-benchmarks.sh                  (only the 1 GB copy)
# The inputs are moving test pictures with pink noise and tones for sound (a pure tone would make
# the AAC encoder unrealistically cheap), H.264 High with B-frames and AAC in Matroska, with a
# second sound track, a subtitle track and chapters, so "every track kept" costs what it costs.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh marvoconv
export MARVO_CONFIG_DIR=$work/today-config

# name size seconds: the input of the given size and length, made once.
make_today_input() {
  local path=$work/today_$1_$3s.mkv
  if [ ! -f "$path" ]; then
    printf '1\n00:00:01,000 --> 00:00:03,000\nA subtitle\n' >"$work/today.srt"
    printf ';FFMETADATA1\ntitle=Benchmark\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=%d\ntitle=All\n' \
      "$(($3 * 1000))" >"$work/today-chapters.txt"
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$2:rate=30:duration=$3" \
      -f lavfi -i "anoisesrc=color=pink:amplitude=0.1:duration=$3:sample_rate=48000" \
      -f lavfi -i "sine=frequency=440:duration=$3:sample_rate=48000" \
      -i "$work/today.srt" -i "$work/today-chapters.txt" \
      -filter_complex "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[mix];[1:a]aformat=channel_layouts=stereo[second]" \
      -map 0:v -map "[mix]" -map "[second]" -map 3:s -map_metadata 4 -map_chapters 4 \
      -c:v libx264 -preset veryfast -crf 20 -c:a aac -b:a 192k -c:s srt "$path.tmp.mkv"
    mv "$path.tmp.mkv" "$path"
  fi
  echo "$path"
}

declare -A input
input[720p]=$(make_today_input 720p 1280x720 "${SECONDS_720P:-30}")
input[1080p]=$(make_today_input 1080p 1920x1080 "${SECONDS_1080P:-10}")

# What the profiles keep besides the picture: both sound tracks, the subtitles, tags and chapters.
keep="-map 0:v -map 0:a -map 0:s -map_metadata 0 -map_chapters 0"
aac="-c:a aac -b:a 160k"
opus="-c:a libopus -b:a 128k -ar 48000"
# name | extension | marvoconv options | ffmpeg output options (the same encoders and settings)
CASE_LIST=(
  "h264-same|mp4|-p 42|$keep -c:v libx264 -preset medium -crf 22 -pix_fmt yuv420p $aac -c:s mov_text -movflags +faststart"
  "h264-720p|mp4|-p 44|$keep -vf scale=-2:720 -c:v libx264 -preset medium -crf 22 -pix_fmt yuv420p $aac -c:s mov_text -movflags +faststart"
  "h265|mp4|-p 46|$keep -c:v libx265 -preset medium -crf 25 -pix_fmt yuv420p -tag:v hvc1 -x265-params log-level=error $aac -c:s mov_text -movflags +faststart"
  "vp9|webm|-p 47|$keep -c:v libvpx-vp9 -crf 32 -b:v 0 -row-mt 1 -deadline good -cpu-used 4 -pix_fmt yuv420p $opus -c:s webvtt"
  "av1|mkv|-p 48|$keep -c:v libsvtav1 -preset 8 -crf 32 -b:v 0 -pix_fmt yuv420p $opus -c:s srt"
  "remux-mkv|mkv|-p 54|-map 0 -c copy"
  "remux-mp4|mp4|-p 55|-map 0:v -map 0:a -map 0:s -map_metadata 0 -map_chapters 0 -c copy -c:s mov_text"
)
CASES=${CASES:-h264-same h264-720p h265 vp9 av1 remux-mkv remux-mp4}
INPUTS=${INPUTS:-720p 1080p}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| input | case | marvoconv s | ffmpeg s | ratio | marvoconv CPU s | ffmpeg CPU s | CPU ratio | marvoconv peak MB | ffmpeg peak MB | memory ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for in in $INPUTS; do
  for entry in "${CASE_LIST[@]}"; do
    IFS='|' read -r name ext convArgs ffArgs <<<"$entry"
    [[ " $CASES " == *" $name "* ]] || continue
    # The commands alternate runs, by their names (conv_cmd, ff_cmd).
    # shellcheck disable=SC2206,SC2034
    conv_cmd=("$conv" $convArgs -o "$work/today-out" "${input[$in]}")
    # shellcheck disable=SC2206,SC2034
    ff_cmd=(ffmpeg -nostdin -y -v error -i "${input[$in]}" $ffArgs "$work/today-out/ffmpeg.$ext")
    alternate "$work/today-out" conv ff
    read -r c cm cc < <(medians conv)
    read -r f fm fc < <(medians ff)
    awk -v inp="$in" -v n="$name" -v c="$c" -v f="$f" -v cc="$cc" -v fc="$fc" -v cm="$cm" -v fm="$fm" \
      'BEGIN {printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %.2f |\n",
              inp, n, c, f, c / f, cc, fc, (fc > 0 ? cc / fc : 0), cm / 1024, fm / 1024, cm / fm}'
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# "Change container only" of a file of about 1 GB against copying it with cp (the disk's own speed)
# and against the ffmpeg tool's copy. Each run starts with the page cache dropped (when the script
# may: as root; otherwise the input is read from the cache) and ends when its output is on the disk.
if [ "${BIG:-0}" != 0 ]; then
  big=$work/today_big.mkv
  if [ ! -f "$big" ]; then
    ffmpeg -nostdin -v error -y -stream_loop -1 -i "${input[1080p]}" -map 0 -c copy -fs 1000M "$big.tmp.mkv"
    mv "$big.tmp.mkv" "$big"
  fi
  size=$(du -m "$big" | cut -f1)
  out=$work/today-out
  # name output command...: one run, from a cold cache to the output synced.
  big_run() {
    local name=$1 output=$2
    shift 2
    rm -rf "$out" && mkdir -p "$out" && sync
    if [ -w /proc/sys/vm/drop_caches ]; then echo 3 >/proc/sys/vm/drop_caches; fi
    # shellcheck disable=SC2016
    timed "$work/big-$name.t" sh -c '"$@" && sync "$0"' "$output" "$@"
    read -r wall peak cpu <"$work/big-$name.t"
    awk -v n="$name" -v w="$wall" -v c="$cpu" -v p="$peak" -v mb="$size" \
      'BEGIN {printf "| %s | %.2f | %.0f | %.2f | %.0f |\n", n, w, mb / w, c, p / 1024}'
  }
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "| $size MB, change container only | s | MB/s | CPU s | peak MB |"
  echo "|---|---|---|---|---|"
  for name in cp marvoconv ffmpeg; do rm -f "$work/big-$name.t"; done
  big_run cp "$out/copy.mkv" cp "$big" "$out/copy.mkv"
  big_run marvoconv "$out/today_big_(new).mkv" "$conv" -p 54 -o "$out" "$big"
  big_run ffmpeg "$out/ffmpeg.mkv" ffmpeg -nostdin -y -v error -i "$big" -map 0 -c copy "$out/ffmpeg.mkv"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
