#!/usr/bin/env bash
# Installs the Debian 12 packages that build, run and test Marvo Video Converter.
# Idempotent and non-interactive: it does nothing when every package is present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev
  libsdl2-dev
  libass-dev
  fonts-dejavu-core
  fontconfig
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-tools-dev
  qt6-translations-l10n
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev
  fonts-noto-cjk
  ffmpeg
  xvfb xauth
  clang-format
  time
  dpkg-dev lintian appstream desktop-file-utils file
  dbus-daemon dbus-bin
  mandoc man-db bash-completion
  slurm-wlm munge
  stress-ng
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
