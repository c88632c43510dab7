#!/usr/bin/env bash
# Measures the preview player and prints a Markdown table (also written to
# build-release/bench/player-results.md). Run by hand:
#   bench/run-player-benchmarks.sh          (RUNS=3 by default)
# - open to first picture: Open until the first picture reaches the in-memory display, 720p and
#   1080p H.264 + AAC (median of RUNS, after one warm-up open);
# - CPU time (user + system, GNU time) to play 10 s of the 720p file, against ffplay playing the
#   same 10 s, both with SDL's offscreen video driver and dummy sound driver, alternating;
# - A/V sync over 30 s of the 720p file: |picture time - audio clock| when each picture is handed
#   to the display, median and 95th percentile (median over RUNS).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh marvoplaybench
bench=$PWD/build-release/bin/marvoplaybench
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen

in720=$(make_input in_720p_30s 1280x720 30)
in1080=$(make_input in_1080p_10s 1920x1080 10)

cpu() {  # command... -> user + system seconds
  /usr/bin/time -f "%U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" </dev/null ||
    { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  awk '{print $1 + $2}' "$work/time.txt"
}

first720=$("$bench" first-picture "$in720" $((RUNS + 1)) | tail -n +2 | median)
first1080=$("$bench" first-picture "$in1080" $((RUNS + 1)) | tail -n +2 | median)

: >"$work/ours.txt"
: >"$work/ffplay.txt"
for _ in $(seq "$RUNS"); do
  cpu "$bench" play "$in720" 10 >>"$work/ours.txt"
  cpu ffplay -v error -autoexit -t 10 "$in720" >>"$work/ffplay.txt"
done
ours=$(median <"$work/ours.txt")
theirs=$(median <"$work/ffplay.txt")

: >"$work/sync.txt"
for _ in $(seq "$RUNS"); do "$bench" sync "$in720" 30 >>"$work/sync.txt"; done
syncMedian=$(awk '{print $4}' "$work/sync.txt" | median)
syncP95=$(awk '{print $6}' "$work/sync.txt" | median)

{
  echo "| measure | goal | result |"
  echo "|---|---|---|"
  echo "| open to first picture, 720p | <= 300 ms | $first720 ms |"
  echo "| open to first picture, 1080p | <= 300 ms | $first1080 ms |"
  printf '| CPU time, 10 s of 720p: player / ffplay | <= 1.1 | %s s / %s s = %.2f |\n' "$ours" "$theirs" \
    "$(echo "$ours $theirs" | awk '{print $1 / $2}')"
  echo "| A/V sync over 30 s, median | <= 15 ms | $syncMedian ms |"
  echo "| A/V sync over 30 s, 95th percentile | <= 40 ms | $syncP95 ms |"
} | tee "$work/player-results.md"
