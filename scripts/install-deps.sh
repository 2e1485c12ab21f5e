#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-translations-l10n qt6-qpa-plugins
  qt6ct qt6-gtk-platformtheme
  libicu-dev
  fonts-ipafont-gothic
  libfontconfig-dev
  xdg-utils file libglib2.0-bin
  xvfb xauth xdotool x11-utils libx11-dev libxcb1-dev libxtst-dev libxdamage-dev xclip
  openbox twm
  ibus ibus-mozc fcitx5 fcitx5-mozc fcitx5-frontend-qt6 dbus-daemon dbus-bin
  at-spi2-core python3-pyatspi
  desktop-file-utils appstream
  weston qt6-wayland
  clang-14 libclang-rt-14-dev
  fiu-utils
  fuse3 libfuse3-dev
  util-linux
  nodejs
  lintian mmdebstrap
)
# npm comes with some builds of nodejs; Debian ships it as a package of its own.
command -v npm >/dev/null || packages+=(npm)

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

# The browsers' Shift_JIS decoder that the page tests compare with (tests/whatwg).
whatwg=$(dirname "$0")/../tests/whatwg
if [ ! -f "$whatwg/node_modules/text-encoding/package.json" ]; then
  npm ci --prefix "$whatwg" --no-audit --no-fund
fi
