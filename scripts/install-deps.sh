#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-translations-l10n qt6-qpa-plugins
  libicu-dev
  fonts-ipafont-gothic
  xdg-utils file
  xvfb xauth xdotool x11-utils libx11-dev
  desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
  fiu-utils
  util-linux
  lintian mmdebstrap
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
