#!/usr/bin/env bash
# Makes the Debian package from the built tree and checks it: its fields and dependencies, its
# files (stripped programs, data, desktop files, manual pages, completion, copyright), lintian.
#   check-package.sh SOURCE_DIR BUILD_DIR
# The package stays in BUILD_DIR/package/ for install-package.sh.
set -euo pipefail
source_dir=$1
build=$2
# shellcheck source=tests/package/failures.sh
source "$(dirname "$0")/failures.sh"

package=$("$source_dir/scripts/make-package.sh" "$build" "$build/package")
echo "package: $package"

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = marvovideoconverter ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$(sed -n 's/^project(MarvoVideoConverter VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(head -n 1 <<<"$description")" = "batch converter for video and audio files" ] || fail "synopsis: $description"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no extended description"
# The description counts the catalogue the programs offer.
profiles=$(HOME=$build MARVO_CONFIG_DIR=$build/package "$build/bin/marvoconv" --list-profiles | grep -c '^[ *] *[0-9]')
grep -q " $profiles profiles" <<<"$description" || fail "the description does not say $profiles profiles"

# The dependencies are the linked libraries with the versions dpkg-shlibdeps found, not a list
# written by hand: every library package the programs need, each with a version.
depends=$(field Depends)
echo "Depends: $depends"
for library in libavcodec59 libavformat59 libavutil57 libswscale6 libswresample4 libavfilter8 libavdevice59 \
  libsdl2-2.0-0 libjpeg62-turbo libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libc6 libstdc++6; do
  pattern=$(sed 's/[+.]/\\&/g' <<<"$library")
  grep -Eq "(^|, )$pattern \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $library with a version"
done

contents=$(dpkg-deb --contents "$package" | awk '{print $6}')
for path in \
  ./usr/bin/marvovideoconverter ./usr/bin/marvoconv \
  ./usr/share/marvovideoconverter/marvovideoformat.ini \
  ./usr/share/marvovideoconverter/translations/marvovideoconverter_en.qm \
  ./usr/share/marvovideoconverter/docs/manual.md ./usr/share/marvovideoconverter/docs/main-window.png \
  ./usr/share/applications/marvovideoconverter.desktop \
  ./usr/share/icons/hicolor/256x256/apps/marvovideoconverter.png \
  ./usr/share/icons/hicolor/scalable/apps/marvovideoconverter.svg \
  ./usr/share/metainfo/org.example.marvo.videoconverter.metainfo.xml \
  ./usr/share/man/man1/marvoconv.1.gz ./usr/share/man/man1/marvovideoconverter.1.gz \
  ./usr/share/bash-completion/completions/marvoconv \
  ./usr/share/doc/marvovideoconverter/copyright ./usr/share/doc/marvovideoconverter/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing outside /usr, nothing of the build tree or the tests.
unexpected=$(grep -v '^\./$' <<<"$contents" | grep -v '^\./usr/' || true)
[ -z "$unexpected" ] || fail "files outside /usr: $unexpected"
leftovers=$(grep -Ei 'test|bench|fixture|/local/|\.a$|gtest' <<<"$contents" || true)
[ -z "$leftovers" ] || fail "files that belong to the build, not the package: $leftovers"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$package" "$unpacked"
for program in marvovideoconverter marvoconv; do
  file "$unpacked/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "the packed AppStream data does not validate"
desktop-file-validate "$unpacked/usr/share/applications/marvovideoconverter.desktop" || fail "the packed desktop entry"

# Errors fail the package; the warnings that remain are explained in the README's install section.
echo "lintian:"
lintian --fail-on error --display-level ">=warning" "$package" || fail "lintian reports errors"

finish "the package is complete and lintian reports no errors"
