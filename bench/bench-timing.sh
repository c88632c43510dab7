# shellcheck shell=bash disable=SC2154  # $work is set by the script that sources this file
# Sourced by the benchmark scripts: the timing they share. Programs are timed in turn, run after
# run, so that the machine's drift over the minutes falls on all of them alike, and compared by
# their medians. `timed` and `alternate` write into the folder $work, which the script sets first.
RUNS=${RUNS:-3}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# timed FILE COMMAND...: runs the command under GNU time and appends "wall-seconds peak-kilobytes
# cpu-seconds" (CPU: user + system) to FILE. A failing command ends the benchmark with its errors.
timed() {
  local into=$1
  shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  awk '{print $1, $2, $3 + $4}' "$work/time.txt" >>"$into"
}

# alternate OUT NAME...: runs the commands held in the arrays NAME_cmd (conv_cmd, ff_cmd, ...) one
# after another, RUNS times over, each into the folder OUT emptied first; the figures of NAME's
# runs gather in $work/NAME.t (emptied first too). Every other round goes the other way round, and
# WARMUP untimed rounds (default 1) come first: on this virtual machine memory that a process
# touches for the first time after a quieter stretch costs the host's page faults (about 0.9 s of
# system time for 550 MB, measured), and without them the first program of a case paid for both.
alternate() {
  local out=$1 name i
  shift
  local names=("$@") reversed=()
  for ((i = ${#names[@]} - 1; i >= 0; i--)); do reversed+=("${names[i]}"); done
  for name in "${names[@]}"; do : >"$work/$name.t"; done
  for ((i = -${WARMUP:-1}; i < RUNS; i++)); do
    local order=("${names[@]}")
    ((i % 2 == 0)) || order=("${reversed[@]}")
    for name in "${order[@]}"; do
      local -n command="${name}_cmd"
      rm -rf "$out" && mkdir -p "$out"
      if ((i < 0)); then
        timed "$work/warmup.t" "${command[@]}"
      else
        timed "$work/$name.t" "${command[@]}"
      fi
      unset -n command
    done
  done
}

# medians NAME: "wall-seconds peak-kilobytes cpu-seconds", each the median over NAME's runs.
medians() {
  local file=$work/$1.t
  echo "$(cut -d' ' -f1 "$file" | median) $(cut -d' ' -f2 "$file" | median) $(cut -d' ' -f3 "$file" | median)"
}
