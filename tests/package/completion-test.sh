#!/usr/bin/env bash
# The bash completion of marvoconv, with and without the bash-completion package's helpers loaded:
# options, profile numbers and titles from the real program's --list-profiles, folders and files.
#   completion-test.sh SOURCE_DIR MARVOCONV
set -uo pipefail
source_dir=$1
marvoconv_path=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work MARVO_CONFIG_DIR=$work/config
mkdir -p "$work/bin" "$work/media/sub folder"
ln -s "$marvoconv_path" "$work/bin/marvoconv"
export PATH="$work/bin:$PATH"
touch "$work/media/clip one.mkv" "$work/media/clap.mp4"

failed=0
# complete WORD...: COMPREPLY, one per line, for the last WORD (as typed, with its shell quoting) of
# a command line of these words.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _marvoconv marvoconv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
}
# expect EXPECTED WORD...: EXPECTED holds the offers, \n between them.
expect() {
  local expected got
  expected=$(printf '%b' "$1" | sort)
  shift
  got=$(complete_words "$@" | sort)
  if [ "$got" != "$expected" ]; then
    echo "FAIL ($mode): completing '$*'" >&2
    echo "  expected: $(tr '\n' '|' <<<"$expected")" >&2
    echo "  got:      $(tr '\n' '|' <<<"$got")" >&2
    failed=1
  fi
}

run_cases() {
  expect "--profile" marvoconv --pro
  expect "--list-profiles" marvoconv --li
  expect "4\n40\n41\n42\n43\n44\n45\n46\n47\n48\n49" marvoconv -p 4
  expect "3\n30\n31\n32\n33\n34\n35\n36\n37\n38\n39" marvoconv --profile 3
  expect 'MPEG-1\\ Moive\\ \\(\\*.mpg\\)' marvoconv -p mpeg-1
  expect "raw" marvoconv -p R
  # The catalogue's title has two blanks before its bracket.
  expect 'iPod\\ Video\\ H.264\\ \\ \\(\\*.mp4\\)' marvoconv -p 'ipod\ video\ h'
  expect "$work/media/sub folder" marvoconv -o "$work/media/"
  expect "$work/media/clap.mp4\n$work/media/clip one.mkv" marvoconv -p 3 "$work/media/cl"
  expect "$work/media/clap.mp4" marvoconv --info "$work/media/clap"
  expect "" marvoconv --start ""
  expect "" marvoconv --engine ""
  # Every profile number is offered.
  if [ "$(complete_words marvoconv -p "" | grep -c '^[0-9][0-9]*$')" != 56 ]; then
    echo "FAIL ($mode): not 56 profile numbers" >&2
    failed=1
  fi
}

mode="plain bash"
# shellcheck disable=SC1091
source "$source_dir/data/completion/marvoconv"
run_cases

if [ -f /usr/share/bash-completion/bash_completion ]; then
  mode="with bash-completion"
  # shellcheck disable=SC1091
  source /usr/share/bash-completion/bash_completion
  source "$source_dir/data/completion/marvoconv"
  run_cases
else
  echo "FAIL: the bash-completion package is missing (scripts/install-deps.sh --test installs it)" >&2
  failed=1
fi

[ $failed -eq 0 ] && echo "completion of marvoconv: every case passed"
exit $failed
