#!/usr/bin/env bash
# Times marvoconv against the ffmpeg tool doing the same conversion, alternating the two after an
# untimed round (bench/bench-timing.sh), and prints a table of median wall times and their ratio,
# median CPU times (user + system; steadier than wall time on a busy machine) and their ratio, and
# the median peak memory of each. Run by hand:
#   bench/run-benchmarks.sh            (RUNS=3 by default; RUNS=5 bench/run-benchmarks.sh for more)
#   CASES="ipod-h264 raw-h264" INPUTS=720p bench/run-benchmarks.sh   (a subset)
#   BATCH=0 bench/run-benchmarks.sh    (without the batch of twenty clips at the end)
#   BASELINE=/path/to/older/marvoconv bench/run-benchmarks.sh
#                                      (also times an older build in the same turns, for a second
#                                       table of this build against it)
# Profile cases use the profile's default choice (a settings folder of their own); "raw" cases give
# both programs the same options. The ffmpeg command of a profile case spells out what the profile
# makes: the same codecs, rates, tuning and the letterbox of a 16:9 source (scale, then pad).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh marvoconv
export MARVO_CONFIG_DIR=$work/config
base=${BASELINE:-}
[ -z "$base" ] || [ -x "$base" ] || { echo "BASELINE is not a program: $base" >&2; exit 2; }

declare -A input
input[720p]=$(make_input in_720p_30s 1280x720 30)
input[1080p]=$(make_input in_1080p_10s 1920x1080 10)

# name | extension | marvoconv options | ffmpeg output options
CASE_LIST=(
  "ipod-h264|mp4|-p 1|-vf scale=320:180,pad=320:240:0:30,setdar=4/3 -r 29.97 -c:v libx264 -b:v 768k -g 150 -level 30 -bufsize 1500k -maxrate 1500k -coder 0 -bf 0 -8x8dct 0 -weightp 0 -flags +bitexact -c:a aac -b:a 128k -ar 44100 -ac 2 -f ipod"
  "divx-avi|avi|-p 18|-vf scale=640:360,pad=640:480:0:60,setdar=4/3 -r 29.97 -c:v mpeg4 -vtag DIVX -b:v 1500k -c:a libmp3lame -b:a 128k -ar 44100 -ac 2"
  "mpeg1|mpg|-p 37|-vf scale=352:200,pad=352:240:0:20,setdar=4/3 -r 29.97 -c:v mpeg1video -b:v 1150k -c:a mp2 -b:a 224k -ar 44100 -ac 2 -f mpeg"
  "raw-h264|mp4|-p raw --ext mp4 --engine vcodec=libx264 --engine b=1500k --engine s=640x360 --engine acodec=aac --engine ab=128k|-c:v libx264 -b:v 1500k -s 640x360 -c:a aac -b:a 128k"
  "raw-mpeg4-avi|avi|-p raw --ext avi --engine vcodec=mpeg4 --engine vtag=DIVX --engine b=1500k --engine s=640x360 --engine acodec=libmp3lame --engine ab=128k|-c:v mpeg4 -vtag DIVX -b:v 1500k -s 640x360 -c:a libmp3lame -b:a 128k"
  "raw-mpeg1|mpg|-p raw --ext mpg --engine vcodec=mpeg1video --engine b=1150k --engine s=352x240 --engine acodec=mp2 --engine ab=224k|-c:v mpeg1video -b:v 1150k -s 352x240 -c:a mp2 -b:a 224k"
)
CASES=${CASES:-ipod-h264 divx-avi mpeg1 raw-h264 raw-mpeg4-avi raw-mpeg1}
INPUTS=${INPUTS:-720p 1080p}

results=$work/results.md
{
  echo "| input | case | marvoconv s | ffmpeg s | ratio | marvoconv CPU s | ffmpeg CPU s | CPU ratio | marvoconv peak MB | ffmpeg peak MB |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
} >"$results"
cat "$results"
baseline=$work/baseline.md
{
  echo "| input | case | marvoconv s | baseline s | ratio | marvoconv CPU s | baseline CPU s | CPU ratio |"
  echo "|---|---|---|---|---|---|---|---|"
} >"$baseline"

# Appends a row of this build against the baseline: input, case, then the two timing files.
baseline_row() {
  local b bc c cc
  c=$(cut -d' ' -f1 "$3" | median)
  cc=$(cut -d' ' -f3 "$3" | median)
  b=$(cut -d' ' -f1 "$4" | median)
  bc=$(cut -d' ' -f3 "$4" | median)
  awk -v inp="$1" -v n="$2" -v c="$c" -v b="$b" -v cc="$cc" -v bc="$bc" \
    'BEGIN {printf "| %s | %s | %.2f | %.2f | %.3f | %.2f | %.2f | %.3f |\n", inp, n, c, b, c / b, cc, bc, cc / bc}' \
    >>"$baseline"
}
for in in $INPUTS; do
  for entry in "${CASE_LIST[@]}"; do
    IFS='|' read -r name ext convArgs ffArgs <<<"$entry"
    [[ " $CASES " == *" $name "* ]] || continue
    # The commands alternate runs, by their names (conv_cmd, ...).
    # shellcheck disable=SC2206,SC2034
    conv_cmd=("$conv" $convArgs -o "$work/out" "${input[$in]}")
    # shellcheck disable=SC2206,SC2034
    base_cmd=("$base" $convArgs -o "$work/out" "${input[$in]}")
    # shellcheck disable=SC2206,SC2034
    ff_cmd=(ffmpeg -nostdin -y -v error -i "${input[$in]}" $ffArgs "$work/out/ffmpeg.$ext")
    alternate "$work/out" conv ${base:+base} ff
    read -r c cm cc < <(medians conv)
    read -r f fm fc < <(medians ff)
    awk -v inp="$in" -v n="$name" -v c="$c" -v f="$f" -v cc="$cc" -v fc="$fc" -v cm="$cm" -v fm="$fm" \
      'BEGIN {printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f |\n",
              inp, n, c, f, c / f, cc, fc, cc / fc, cm / 1024, fm / 1024}' |
      tee -a "$results"
    [ -z "$base" ] || baseline_row "$in" "$name" "$work/conv.t" "$work/base.t"
  done
done

# A batch of twenty 10 s 480p clips with the DivX profile: marvoconv choosing how many files it
# converts at once (-j 0) against the ffmpeg tool converting them one after another.
if [ "${BATCH:-1}" != 0 ]; then
  clip=$(make_input in_480p_10s 854x480 10)
  mkdir -p "$work/clips"
  for i in $(seq -w 1 20); do ln -f "$clip" "$work/clips/clip$i.mkv"; done
  divx=$(printf '%s\n' "${CASE_LIST[@]}" | awk -F'|' '$1 == "divx-avi" {print $4}')
  ffmpeg_batch() {
    local f
    for f in "$work"/clips/*.mkv; do
      # shellcheck disable=SC2086
      ffmpeg -nostdin -y -v error -i "$f" $divx "$work/out/$(basename "$f" .mkv).avi" || return 1
    done
  }
  export -f ffmpeg_batch
  export work divx
  # shellcheck disable=SC2034
  conv_cmd=("$conv" -p 18 -j 0 -o "$work/out" "$work"/clips/*.mkv)
  # shellcheck disable=SC2034
  base_cmd=("$base" -p 18 -j 0 -o "$work/out" "$work"/clips/*.mkv)
  # shellcheck disable=SC2034
  ff_cmd=(bash -c ffmpeg_batch)
  alternate "$work/out" conv ${base:+base} ff
  read -r c _ cc < <(medians conv)
  read -r f _ fc < <(medians ff)
  {
    echo
    echo "| batch | marvoconv -j 0 s | ffmpeg one after another s | ratio | marvoconv CPU s | ffmpeg CPU s | CPU ratio |"
    echo "|---|---|---|---|---|---|---|"
    awk -v c="$c" -v f="$f" -v cc="$cc" -v fc="$fc" \
      'BEGIN {printf "| 20 x 10 s 480p, divx-avi | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", c, f, c / f, cc, fc, cc / fc}'
  } | tee -a "$results"
  [ -z "$base" ] || baseline_row "20 x 10 s 480p" "divx-avi batch -j 0" "$work/conv.t" "$work/base.t"
fi
if [ -n "$base" ]; then
  echo
  echo "This build against $base (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)):"
  cat "$baseline"
fi
echo "(also in $results)"
