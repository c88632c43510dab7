#!/usr/bin/env bash
# Twenty 10 s 480p clips with the DivX profile through a one-node Slurm cluster (`marvoconv --slurm
# --wait`: a job array of twenty tasks, then of four tasks of five items and of two tasks of ten
# with --slurm-items-per-task) against `marvoconv -j 0` on the same machine, alternating, RUNS times
# (default 3), and the figures of a small model of N nodes: the time of one item alone, and the
# scheduler's own latency (an array of twenty tasks that do nothing). Run by hand, as root (the
# cluster's daemons run as root): bench/run-slurm-bench.sh (MARVOCONV=build/bin/marvoconv to time a tree
# built already)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-setup.sh marvoconv
source bench/slurm-cluster.sh
export MARVO_CONFIG_DIR=$work/config

clip=$(make_input in_480p_10s 854x480 10)
mkdir -p "$work/clips"
for i in $(seq -w 1 20); do ln -f "$clip" "$work/clips/clip$i.mkv"; done

cluster=$(mktemp -d /tmp/marvo-slurm-bench-XXXXXX)
trap 'slurm_stop; rm -rf "$cluster"' EXIT
slurm_start "$cluster"

seconds() { /usr/bin/time -f %e -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
  { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }; cat "$work/time.txt"; }

per_task=(1 5 10)
# The machine may be shared: the load at the start and at the end go with the figures.
load_start=$(cut -d' ' -f1 /proc/loadavg)
rm -f "$work"/slurm*.t "$work/local.t" "$work/one.t" "$work/empty.t"
for ((i = 0; i < RUNS; i++)); do
  for k in "${per_task[@]}"; do
    rm -rf "$work/out" && mkdir -p "$work/out"
    seconds "$conv" --slurm --slurm-items-per-task "$k" --wait -p 18 -o "$work/out" "$work"/clips/*.mkv \
      >>"$work/slurm$k.t"
  done
  rm -rf "$work/out" && mkdir -p "$work/out"
  seconds "$conv" -p 18 -j 0 -o "$work/out" "$work"/clips/*.mkv >>"$work/local.t"
  rm -rf "$work/out" && mkdir -p "$work/out"
  seconds "$conv" -p 18 -o "$work/out" "$work/clips/clip01.mkv" >>"$work/one.t"
  # The scheduler alone: an array of twenty tasks that end at once, submitted and waited for the
  # way --slurm --wait does (squeue every half second).
  job=$(sbatch --parsable --array=1-20 --output=/dev/null --wrap=true)
  start=$(date +%s.%N)
  while [ -n "$(squeue -h -r -j "$job" -o %K 2>/dev/null)" ]; do sleep 0.5; done
  echo "$(date +%s.%N) $start" | awk '{printf "%.2f\n", $1 - $2}' >>"$work/empty.t"
done
l=$(median <"$work/local.t")
o=$(median <"$work/one.t")
e=$(median <"$work/empty.t")
load="$load_start at the start, $(cut -d' ' -f1 /proc/loadavg) at the end"
results=$work/slurm-results.md
{
  echo "| runs | marvoconv -j 0 s | items per task | Slurm, one node s | ratio | one item alone s | empty array of 20 s | load average |"
  echo "|---|---|---|---|---|---|---|---|"
  for k in "${per_task[@]}"; do
    s=$(median <"$work/slurm$k.t")
    awk -v r="$RUNS" -v k="$k" -v s="$s" -v l="$l" -v o="$o" -v e="$e" -v load="$load" \
      'BEGIN {printf "| %d | %.2f | %d | %.2f | %.2f | %.2f | %.2f | %s |\n", r, l, k, s, s / l, o, e, load}'
  done
} | tee "$results"
echo "(also in $results)"
