#!/usr/bin/env bash
# The bash completion of marvoconv, with and without the bash-completion package's helpers loaded:
# options, profile numbers and titles from the real program's --list-profiles, folders and files,
# after "=" and inside quotes; then the zsh completion in a real zsh.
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
  # Inside an opened quote the title goes in as it is: the quote holds its blanks and brackets.
  expect 'iPod Video H.264  (*.mp4)' marvoconv -p '"ipod video h'
  expect 'MPEG-1 Moive (*.mpg)' marvoconv --profile "'mpeg-1"
  expect 'raw' marvoconv -p '"ra'
  # After "=", which the shell makes a word of its own: right after it, and with a value begun.
  expect "4\n40\n41\n42\n43\n44\n45\n46\n47\n48\n49" marvoconv --profile = 4
  expect 'iPod\\ Video\\ H.264\\ \\ \\(\\*.mp4\\)' marvoconv --profile = 'ipod\ video\ h'
  expect "$work/media/sub folder" marvoconv --output = "$work/media/"
  expect "$work/media/clap.mp4" marvoconv --info = "$work/media/clap"
  if [ "$(complete_words marvoconv --profile = | grep -c '^[0-9][0-9]*$')" != 56 ]; then
    echo "FAIL ($mode): --profile= does not offer the 56 profile numbers" >&2
    failed=1
  fi
  # Every profile number is offered, in the catalogue's order (9 before 10).
  if [ "$(complete_words marvoconv -p "" | grep '^[0-9][0-9]*$' | tr '\n' ' ')" != "$(seq -s ' ' 0 55) " ]; then
    echo "FAIL ($mode): the profile numbers are not 0 to 55 in order: $(complete_words marvoconv -p "" | tr '\n' ' ')" >&2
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

# The zsh completion: zsh reads it, completes in a real interactive shell (after "=", inside quotes,
# numbers in order), and it names every option the bash completion offers.
if command -v zsh >/dev/null; then
  zsh -n "$source_dir/data/completion/_marvoconv" || {
    echo "FAIL: zsh cannot read _marvoconv" >&2
    failed=1
  }
  # The timeout only stops a shell that hangs; each case ends as soon as its text shows.
  timeout 600 zsh -f "$(dirname "$0")/zsh-completion-cases.zsh" "$source_dir/data/completion" || failed=1
  for option in $(grep -oE -- '--[a-z][a-z-]*' "$source_dir/data/completion/marvoconv" | sort -u); do
    grep -qw -- "$option" "$source_dir/data/completion/_marvoconv" || {
      echo "FAIL: the zsh completion lacks $option" >&2
      failed=1
    }
  done
else
  echo "FAIL: zsh is missing (scripts/install-deps.sh --test installs it)" >&2
  failed=1
fi

[ $failed -eq 0 ] && echo "completion of marvoconv: every case passed"
exit $failed
