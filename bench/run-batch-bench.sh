#!/usr/bin/env bash
# The window's batch against marvoconv: three 1280x720 10 s clips converted with the same profile
# (default 0, iPod Video MPEG-4; PROFILE=N for another), once from the real main window under a
# virtual X server (the progress window showing the running picture) and once by marvoconv,
# alternating, RUNS times each (default 3). Prints both medians and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
PROFILE=${PROFILE:-0}
source bench/bench-setup.sh batch_bench
cmake --build build-release --target marvoconv >/dev/null

inputs=()
for i in 1 2 3; do inputs+=("$(make_input "batch-720p-$i" 1280x720 10)"); done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" MARVO_CONFIG_DIR="$home/config"

window_times=()
cli_times=()
for run in $(seq "$RUNS"); do
  rm -rf "$home/out-window" "$home/out-cli" && mkdir -p "$home/out-window" "$home/out-cli"
  t=$(xvfb-run -a -s "-screen 0 1280x800x24" build-release/bin/batch_bench "$PROFILE" "$home/out-window" "${inputs[@]}")
  window_times+=("$t")
  start=$(date +%s.%N)
  build-release/bin/marvoconv -p "$PROFILE" -o "$home/out-cli" "${inputs[@]}" >/dev/null 2>&1
  cli_times+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')")
  echo "run $run: window ${window_times[-1]} s, marvoconv ${cli_times[-1]} s"
done
w=$(printf '%s\n' "${window_times[@]}" | median)
c=$(printf '%s\n' "${cli_times[@]}" | median)
echo "median: window $w s, marvoconv $c s, ratio $(awk -v w="$w" -v c="$c" 'BEGIN { printf "%.3f", w / c }')"
