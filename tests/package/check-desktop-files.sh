#!/usr/bin/env bash
# The files that make the program a desktop citizen pass their own checkers, and the manual page
# and the shell completion know every option the program's help names.
#   check-desktop-files.sh SOURCE_DIR MARVOCONV
set -euo pipefail
source_dir=$1
marvoconv=$2
# shellcheck source=tests/package/failures.sh
source "$(dirname "$0")/failures.sh"

desktop-file-validate "$source_dir/data/desktop/marvovideoconverter.desktop" || fail "desktop-file-validate"
grep -q '^Exec=marvovideoconverter %F$' "$source_dir/data/desktop/marvovideoconverter.desktop" ||
  fail "the desktop entry does not pass the files (%F)"
grep -q '^MimeType=.*video/mp4;.*audio/mpeg;' "$source_dir/data/desktop/marvovideoconverter.desktop" ||
  fail "the desktop entry names no video and audio types"

appstreamcli validate --no-net --pedantic "$source_dir"/data/metainfo/*.metainfo.xml || fail "appstreamcli validate"

for page in "$source_dir"/data/man/*.1; do
  mandoc -T lint -W style "$page" || fail "mandoc -T lint $page"
  warnings=$(LC_ALL=C.UTF-8 groff -ww -k -man -Tutf8 -z "$page" 2>&1) || fail "groff $page"
  [ -z "$warnings" ] || fail "groff -ww $page: $warnings"
done

# Every long option of the help, in the manual page and in the completion. Only the options a help
# line starts with: the explanations may quote options of other programs (an sbatch option).
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
options=$(HOME=$home MARVO_CONFIG_DIR=$home "$marvoconv" --help | grep -oE -- '^ *(-[a-zA-Z0-9], )?--[a-z][a-z-]*' |
  grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "marvoconv --help names no options"
for option in $options; do
  # roff writes a hyphen as \-.
  grep -qF -- "${option//-/\\-}" "$source_dir/data/man/marvoconv.1" || fail "the manual page lacks $option"
  grep -qw -- "$option" "$source_dir/data/completion/marvoconv" || fail "the completion lacks $option"
done

finish "desktop entry, AppStream data, manual pages and completion are clean"
