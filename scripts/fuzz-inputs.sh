#!/usr/bin/env bash
# Converts damaged copies of a few small clips with marvoconv and counts what must never happen:
# crashes, sanitizer reports, hangs, and "success with a broken output" (exit 0 while the output
# lacks a picture or sound stream that the damaged file still offers, or is far longer than the
# clip and than the length the damaged file itself claims). Seeded and bounded: the same seeds flip the same bytes of the same clips every time.
#
#   scripts/fuzz-inputs.sh [--seeds 1,2,3] [--runs N] [--flips N] [--timeout S] [--marvoconv PATH] [--work DIR]
#
# Without --marvoconv it builds marvoconv with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan (as scripts/sanitized-tests.sh does) and fuzzes that. --runs is per seed and clip.
# Exits non-zero when anything was counted.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seeds="1,2,3"
runs=20
flips=40
limit=60
conv=""
work=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seeds) seeds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --flips) flips="$2"; shift 2 ;;
    --timeout) limit="$2"; shift 2 ;;
    --marvoconv) conv="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "fuzz-inputs: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ -z "$conv" ]]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DMARVO_SANITIZE=address,undefined -DMARVO_WERROR=OFF >/dev/null
  cmake --build build-asan --target marvoconv
  conv="$root/build-asan/bin/marvoconv"
fi
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

own_work=0
if [[ -z "$work" ]]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/marvo-fuzz-XXXXXX")"
  own_work=1
fi
mkdir -p "$work/clips" "$work/home/config"
cleanup() { [[ $own_work == 1 ]] && rm -rf "$work"; }
trap cleanup EXIT
# marvoconv keeps its settings in the scratch folder, never the user's.
export HOME="$work/home" MARVO_CONFIG_DIR="$work/home/config"

# Small clips in the containers users bring, encoded with one thread so their bytes are fixed; the
# recipe is in the name of the cache.
declare -A recipes=(
  [h264_aac_bframes.mkv]="-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v libx264 -threads 1 -bf 2 -c:a aac"
  [mpeg4_mp3.avi]="-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v mpeg4 -threads 1 -c:a libmp3lame"
  [mpeg2_mp2.mpg]="-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v mpeg2video -bf 2 -threads 1 -c:a mp2 -f vob"
  [mpeg2_mp2.ts]="-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v mpeg2video -threads 1 -c:a mp2"
  [h264_aac.mp4]="-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v libx264 -threads 1 -c:a aac"
)
clips=()
for name in $(printf '%s\n' "${!recipes[@]}" | sort); do
  clip="$work/clips/$name"
  # shellcheck disable=SC2086
  [[ -f "$clip" ]] || ffmpeg -v error -y ${recipes[$name]} "$clip" </dev/null
  clips+=("$clip")
done

# Length of a file in seconds (0 when unknown), and whether it has a stream of the kind that decodes.
length() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null | awk '{ print ($1 + 0) }'; }
offers() {
  # A stream counts when the damaged file still says what it holds (a picture size, a sample rate).
  local kind="$1" file="$2"
  if [[ "$kind" == video ]]; then
    ffprobe -v error -select_streams v -show_entries stream=width -of csv=p=0 "$file" 2>/dev/null | grep -q '^[1-9]'
  else
    ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 "$file" 2>/dev/null | grep -q '^[1-9]'
  fi
}

inputs=0 total=0 crashes=0 reports=0 hangs=0 broken=0 refused=0 converted=0
findings="$work/findings"
mkdir -p "$findings"
IFS=',' read -r -a seed_list <<<"$seeds"
for seed in "${seed_list[@]}"; do
  RANDOM="$seed"
  for clip in "${clips[@]}"; do
    size=$(stat -c %s "$clip")
    clean=$(length "$clip")
    ext="${clip##*.}"
    for ((run = 0; run < runs; run++)); do
      damaged="$work/in.$ext"
      cp "$clip" "$damaged"
      # Flips bytes anywhere but the first 64 (a file whose signature is gone is just refused).
      for ((f = 0; f < flips; f++)); do
        at=$(( (RANDOM * 32768 + RANDOM) % (size - 64) + 64 ))
        printf "\\x$(printf %02x $((RANDOM % 256)))" | dd of="$damaged" bs=1 seek="$at" conv=notrunc status=none
      done
      inputs=$((inputs + 1))
      total=$((total + 1))
      out="$work/out"
      rm -rf "$out"
      status=0
      timeout -k 5 "$limit" "$conv" -p raw --engine vcodec=mpeg4 --engine acodec=mp2 --ext mkv -o "$out" \
        "$damaged" >"$work/stdout" 2>"$work/stderr" </dev/null || status=$?
      keep=""
      if grep -qE "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer" "$work/stderr"; then
        reports=$((reports + 1)); keep=sanitizer
      elif [[ $status == 124 || $status == 137 ]]; then
        hangs=$((hangs + 1)); keep=hang
      elif [[ $status -ge 128 ]]; then
        crashes=$((crashes + 1)); keep=crash
      elif [[ $status == 0 ]]; then
        converted=$((converted + 1))
        output="$(head -n 1 "$work/stdout")"
        for kind in video audio; do
          if offers "$kind" "$damaged" && ! offers "$kind" "$output"; then keep="broken-no-$kind"; fi
        done
        # Far longer than the input: than the clip, or than the damaged file says it is when its
        # damage lies in the stamps its length is read from (a file that says 20 s may give 20 s).
        if [[ -z "$keep" ]] && awk -v o="$(length "$output")" -v c="$clean" -v d="$(length "$damaged")" \
          'BEGIN { l = c > d ? c : d; exit !(o > l * 1.5 + 1) }'; then
          keep=broken-too-long
        fi
        [[ -n "$keep" ]] && broken=$((broken + 1))
      else
        refused=$((refused + 1))
      fi
      if [[ -n "$keep" ]]; then
        name="$keep-seed$seed-run$run-$(basename "$clip")"
        cp "$damaged" "$findings/$name"
        cp "$work/stderr" "$findings/$name.log"
        echo "fuzz-inputs: $keep: seed $seed run $run of $(basename "$clip") (exit $status)" >&2
      fi
    done
  done
done

echo "inputs: $inputs, runs: $total, converted: $converted, refused: $refused, crashes: $crashes," \
  "sanitizer reports: $reports, hangs: $hangs, success with a broken output: $broken"
if ((crashes + reports + hangs + broken > 0)); then
  # The damaged files and their logs stay for a look.
  own_work=0
  echo "fuzz-inputs: the inputs that showed a fault are in $findings" >&2
  exit 1
fi
