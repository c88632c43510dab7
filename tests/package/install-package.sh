#!/usr/bin/env bash
# Installs the packages made by check-package.sh with apt-get, as a user would, and uses the
# installed programs: marvoconv, installed alone first as on a cluster node, converts a clip with a
# fresh HOME; then the window's package: the manual pages show, the window runs under Xvfb and a
# second start hands it a file over a private session bus. The packages are removed at the end. It changes the machine, so it runs in CI (CI=true, as root on a fresh clone)
# or when MARVO_PACKAGE_INSTALL_TEST=1 asks for it; elsewhere it is skipped (status 77).
#   install-package.sh BUILD_DIR
set -euo pipefail
build=$1
skip=77

if [ "${CI:-}" != true ] && [ "${MARVO_PACKAGE_INSTALL_TEST:-}" != 1 ]; then
  echo "skipped: installing the package runs in CI or with MARVO_PACKAGE_INSTALL_TEST=1"
  exit $skip
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "FAIL: installing the package needs root or sudo without a password" >&2
    exit 1
  fi
  SUDO="sudo -n"
fi
find_package() {
  local package
  package=$(find "$build/package" -maxdepth 1 -name "$1_*.deb" -print -quit 2>/dev/null || true)
  if [ -z "$package" ]; then
    echo "FAIL: no $1 package in $build/package (check-package.sh makes it)" >&2
    exit 1
  fi
  realpath "$package"
}
converter=$(find_package marvoconv)
window_package=$(find_package marvovideoconverter)

# One install at a time on a machine where several trees are tested.
exec 9>/tmp/marvovideoconverter-package-test.lock
flock 9
for name in marvoconv marvovideoconverter; do
  if dpkg-query -W -f='${Status}' $name 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: $name is installed already, and this test removes what it installs"
    exit $skip
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -q marvovideoconverter marvoconv >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/package/failures.sh
source "$(dirname "$0")/failures.sh"

install_package() {
  echo "installing $*"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$@"
}
# The converter alone, as on a cluster node: it brings nothing of the window.
install_package "$converter"
[ ! -e /usr/bin/marvovideoconverter ] || fail "marvoconv's package installed the window"

# The installed programs with a fresh HOME: nothing of the build tree, no settings of anyone.
export HOME=$work/home
mkdir -p "$HOME"
unset MARVO_CONFIG_DIR XDG_CONFIG_HOME XDG_VIDEOS_DIR XDG_PICTURES_DIR
cd "$work"

version=$(/usr/bin/marvoconv --version)
[ "$version" = "marvoconv 1.30" ] || fail "marvoconv --version: '$version'"

ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 \
  -c:v libx264 -c:a aac -ac 2 "$work/clip.mkv"
output=$(/usr/bin/marvoconv -p 18 "$work/clip.mkv") || fail "the installed marvoconv could not convert a clip"
[ "$output" = "$HOME/videoconverter/clip_(new).avi" ] || fail "output: '$output'"
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$output" 2>&1 || true)
[ "$codec" = mpeg4 ] || fail "the DivX output has video '$codec'"
[ -f "$HOME/.config/marvovideoconverter/marvovideoconverter.ini" ] || fail "no settings in ~/.config"
[ -z "$(find /usr/bin -maxdepth 1 -name 'marvo*.ini')" ] || fail "settings written beside the installed programs"

install_package "$window_package"
[ "$(man -w marvoconv)" = /usr/share/man/man1/marvoconv.1.gz ] || fail "man -w marvoconv: $(man -w marvoconv)"
for page in marvoconv marvovideoconverter; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The window from the installed files under Xvfb, as the session's window on a private bus; a
# second start hands it the clip and ends with 0.
dbus-daemon --session --nofork --nopidfile --print-address=3 --address="unix:dir=$work" 3>"$work/bus" &
pids+=($!)
Xvfb -displayfd 4 -nolisten tcp -screen 0 1024x768x24 4>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
# A minute at most (a hang guard): both say their address as soon as they are up.
for _ in $(seq 600); do
  [ -s "$work/bus" ] && [ -s "$work/display" ] && break
  sleep 0.1
done
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "the private session bus did not start"
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=$display SDL_AUDIODRIVER=dummy /usr/bin/marvovideoconverter 2>"$work/window.log" &
window=$!
pids+=($window)
owned=false
for _ in $(seq 300); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.example.marvo.videoconverter 2>/dev/null | grep -q 'boolean true'; then
    owned=true
    break
  fi
  kill -0 "$window" 2>/dev/null || break
  sleep 0.2
done
if [ $owned = true ]; then
  QT_QPA_PLATFORM=offscreen timeout 60 /usr/bin/marvovideoconverter "$work/clip.mkv" ||
    fail "the second start did not hand its file to the window"
  kill -0 "$window" 2>/dev/null || fail "the window ended: $(cat "$work/window.log")"
else
  fail "the installed window did not take the session's name: $(cat "$work/window.log")"
fi

DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -q marvovideoconverter marvoconv
[ ! -e /usr/bin/marvoconv ] && [ ! -e /usr/share/marvovideoconverter ] || fail "files left after the removal"
for name in marvoconv marvovideoconverter; do
  if dpkg-query -W -f='${Status}' $name 2>/dev/null | grep -q "installed"; then
    fail "$name still installed after apt-get remove"
  fi
done

finish "installed, used and removed both packages"
