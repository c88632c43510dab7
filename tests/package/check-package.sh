#!/usr/bin/env bash
# Makes the two Debian packages from the built tree and checks them: their fields and dependencies
# (the converter's without Qt, SDL or the window), their files (stripped and hardened programs,
# data, desktop files, manual pages, completion, copyright), lintian with its pedantic tags.
#   check-package.sh SOURCE_DIR BUILD_DIR
# The packages stay in BUILD_DIR/package/ for install-package.sh.
set -euo pipefail
source_dir=$1
build=$2
# shellcheck source=tests/package/failures.sh
source "$(dirname "$0")/failures.sh"
# shellcheck source=tests/package/desktop-validate.sh
source "$(dirname "$0")/desktop-validate.sh"

mapfile -t packages < <("$source_dir/scripts/make-package.sh" "$build" "$build/package")
[ ${#packages[@]} -eq 2 ] || fail "make-package.sh made ${#packages[@]} packages: ${packages[*]}"
converter=${packages[0]}
window=${packages[1]}
echo "packages: ${packages[*]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(MarvoVideoConverter VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
profiles=$(HOME=$work MARVO_CONFIG_DIR=$work/config "$build/bin/marvoconv" --list-profiles | grep -c '^[ *] *[0-9]')
field() { dpkg-deb --field "$1" "$2"; }
# check_fields PACKAGE NAME SYNOPSIS
check_fields() {
  local package=$1 name=$2 synopsis=$3 description
  [ "$(field "$package" Package)" = "$name" ] || fail "Package: $(field "$package" Package)"
  [ "$(field "$package" Version)" = "$version" ] || fail "$name Version: $(field "$package" Version)"
  [ "$(field "$package" Architecture)" = "$(dpkg --print-architecture)" ] || fail "$name Architecture"
  [ -n "$(field "$package" Maintainer)" ] || fail "$name has no Maintainer"
  description=$(field "$package" Description)
  [ "$(head -n 1 <<<"$description")" = "$synopsis" ] || fail "$name synopsis: $description"
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "$name has no extended description"
  # The description counts the catalogue the programs offer.
  grep -q " $profiles profiles" <<<"$description" || fail "the $name description does not say $profiles profiles"
}
check_fields "$converter" marvoconv "command-line batch converter for video and audio files"
check_fields "$window" marvovideoconverter "batch converter for video and audio files"

# has_depends DEPENDS LIBRARY...: each LIBRARY with a version, as dpkg-shlibdeps writes it.
has_depends() {
  local depends=$1 library pattern
  shift
  for library in "$@"; do
    pattern=$(sed 's/[+.]/\\&/g' <<<"$library")
    grep -Eq "(^|, )$pattern \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $library with a version: $depends"
  done
}
converter_depends=$(field "$converter" Depends)
window_depends=$(field "$window" Depends)
echo "marvoconv Depends: $converter_depends"
echo "marvovideoconverter Depends: $window_depends"
has_depends "$converter_depends" libavcodec59 libavformat59 libavutil57 libswscale6 libswresample4 libavfilter8 \
  libavdevice59 libc6 libstdc++6
# The converter runs where no display is: nothing of Qt, SDL or the window.
unwanted=$(grep -Eo '(libqt6[a-z0-9-]*|libsdl2[a-z0-9.-]*|marvovideoconverter)' <<<"$converter_depends" || true)
[ -z "$unwanted" ] || fail "marvoconv depends on $unwanted"
has_depends "$window_depends" libjpeg62-turbo libsdl2-2.0-0 libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libass9 libc6
grep -Eq "(^|, )marvoconv \(= $version\)" <<<"$window_depends" || fail "marvovideoconverter does not depend on marvoconv (= $version)"
[ -n "$(field "$window" Recommends)" ] || fail "marvovideoconverter recommends no CJK font"

# check_files PACKAGE PATH...: the package holds every PATH.
check_files() {
  local package=$1 contents path unexpected leftovers
  shift
  contents=$(dpkg-deb --contents "$package" | awk '{print $6}')
  for path in "$@"; do
    grep -qxF "$path" <<<"$contents" || fail "$(basename "$package") lacks $path"
  done
  # Nothing outside /usr, nothing of the build tree or the tests.
  unexpected=$(grep -v '^\./$' <<<"$contents" | grep -v '^\./usr/' || true)
  [ -z "$unexpected" ] || fail "files outside /usr: $unexpected"
  leftovers=$(grep -Ei 'test|bench|fixture|/local/|\.a$|gtest' <<<"$contents" || true)
  [ -z "$leftovers" ] || fail "files that belong to the build, not the package: $leftovers"
  echo "$contents" >"$work/$(basename "$package").contents"
}
check_files "$converter" ./usr/bin/marvoconv ./usr/share/marvovideoconverter/marvovideoformat.ini \
  ./usr/share/man/man1/marvoconv.1.gz ./usr/share/bash-completion/completions/marvoconv \
  ./usr/share/zsh/vendor-completions/_marvoconv \
  ./usr/share/doc/marvoconv/copyright ./usr/share/doc/marvoconv/changelog.gz
check_files "$window" ./usr/bin/marvovideoconverter \
  ./usr/share/marvovideoconverter/translations/marvovideoconverter_en.qm \
  ./usr/share/marvovideoconverter/docs/manual.md ./usr/share/marvovideoconverter/docs/main-window.png \
  ./usr/share/applications/org.example.marvo.videoconverter.desktop \
  ./usr/share/icons/hicolor/256x256/apps/marvovideoconverter.png \
  ./usr/share/icons/hicolor/scalable/apps/marvovideoconverter.svg \
  ./usr/share/metainfo/org.example.marvo.videoconverter.metainfo.xml \
  ./usr/share/man/man1/marvovideoconverter.1.gz \
  ./usr/share/doc/marvovideoconverter/copyright ./usr/share/doc/marvovideoconverter/changelog.gz
# One file, one package: the two install side by side.
shared=$(comm -12 <(grep -v '/$' "$work/$(basename "$converter").contents" | sort) \
  <(grep -v '/$' "$work/$(basename "$window").contents" | sort) | grep -v '^\./usr/share/doc/' || true)
[ -z "$shared" ] || fail "files in both packages: $shared"
grep -q '/usr/bin/marvovideoconverter$' "$work/$(basename "$converter").contents" && fail "marvoconv holds the window"

unpacked=$work/unpacked
for package in "${packages[@]}"; do dpkg-deb --extract "$package" "$unpacked"; done
grep -q '^License: GPL-2+$' "$unpacked/usr/share/doc/marvoconv/copyright" || fail "the copyright file names no GPL-2+"

# The hardening of dpkg-buildflags, checked as hardening-check does: position-independent, stack
# protector, fortified library calls, read-only relocations bound at start.
for program in marvovideoconverter marvoconv; do
  binary=$unpacked/usr/bin/$program
  file "$binary" | grep -q ', stripped' || fail "$program is not stripped"
  readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -Eq ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$program has no fortified functions"
  readelf -l -W "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -d -W "$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$program is not bound at start (bindnow)"
done

appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "the packed AppStream data does not validate"
validate_desktop "$unpacked"/usr/share/applications/*.desktop || fail "the packed desktop entry"

# Every tag, the pedantic ones too, fails the packages; the few that are meant are overridden in
# the package with the reason beside them.
echo "lintian:"
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${packages[@]}" || fail "lintian reports tags"

finish "both packages are complete, hardened and lintian-clean"
