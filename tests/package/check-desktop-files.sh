#!/usr/bin/env bash
# The files that make the program a desktop citizen pass their own checkers, and the manual page
# and the shell completion know every option the program's help names.
#   check-desktop-files.sh SOURCE_DIR MARVOCONV
set -euo pipefail
source_dir=$1
marvoconv=$2
# shellcheck source=tests/package/failures.sh
source "$(dirname "$0")/failures.sh"
# shellcheck source=tests/package/desktop-validate.sh
source "$(dirname "$0")/desktop-validate.sh"

# The entry is named after the application's id, as AppStream and the desktop portals expect.
id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$source_dir"/data/metainfo/*.metainfo.xml)
entry=$source_dir/data/desktop/$id.desktop
[ -f "$entry" ] || fail "no desktop entry $id.desktop"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$source_dir"/data/metainfo/*.metainfo.xml ||
  fail "the AppStream data does not launch $id.desktop"
validate_desktop "$entry" || fail "desktop-file-validate"
for line in '^Exec=marvovideoconverter %F$' '^TryExec=marvovideoconverter$' '^SingleMainWindow=true$' \
  '^StartupWMClass=marvovideoconverter$' '^Keywords\[zh_CN\]=.*视频' '^MimeType=.*video/mp4;.*audio/mpeg;'; do
  grep -q "$line" "$entry" || fail "the desktop entry lacks $line"
done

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
