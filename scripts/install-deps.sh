#!/usr/bin/env bash
# Installs the Debian 12 packages Marvo Video Converter needs:
#   scripts/install-deps.sh            what building and running need (./run)
#   scripts/install-deps.sh --package  that and the tools that make the Debian package
#   scripts/install-deps.sh --test     that and what the tests need (./test)
# Idempotent and non-interactive: it does nothing when every package is present. No service a
# package brings (munge, the Slurm daemons) is started or left enabled: the tests start their own.
set -euo pipefail

# Building and running: the compiler, the libraries, the fonts the captions need, and the ffmpeg
# tool that makes ./run's demo clip.
RUN_PACKAGES=(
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
  fonts-noto-cjk
  ffmpeg
)
# Making the Debian package: dpkg-shlibdeps and the file tool CPack uses.
PACKAGE_PACKAGES=(
  dpkg-dev file
)
# Testing: the test framework, a display and a session bus for the windows, the checkers of the
# package and its desktop files, and a one-node Slurm cluster.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  xvfb xauth
  clang-format
  time
  lintian appstream desktop-file-utils
  dbus-daemon dbus-bin
  mandoc man-db bash-completion zsh
  slurm-wlm munge
  stress-ng
)

PACKAGES=("${RUN_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --package) PACKAGES+=("${PACKAGE_PACKAGES[@]}") ;;
  --test) PACKAGES+=("${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [--package | --test]" >&2
    exit 2
    ;;
esac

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

# A policy-rc.d that answers 101 keeps the packages' maintainer scripts from starting their
# services, as Debian's invoke-rc.d and deb-systemd-invoke allow. One that is there already (a
# container's) is the machine's own and stays.
policy=/usr/sbin/policy-rc.d
own_policy=false
if [ ! -e "$policy" ]; then
  $SUDO sh -c "printf '#!/bin/sh\n# Written by Marvo Video Converter'\''s install-deps.sh while it installs.\nexit 101\n' >$policy && chmod 755 $policy"
  own_policy=true
fi
remove_policy() {
  if [ "$own_policy" = true ]; then $SUDO rm -f "$policy"; fi
}
trap remove_policy EXIT

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"

# The services were not started, but installing enables them for the next boot; only the ones of
# the packages installed now are switched off, never a service the machine had before.
services=()
for pkg in "${missing[@]}"; do
  case $pkg in
    munge) services+=(munge.service) ;;
    slurm-wlm) services+=(slurmctld.service slurmd.service) ;;
  esac
done
if [ ${#services[@]} -gt 0 ] && command -v systemctl >/dev/null; then
  $SUDO systemctl disable --quiet "${services[@]}" 2>/dev/null || true
fi
