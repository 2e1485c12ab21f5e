#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or 13) that the given tasks need. Quick when
# everything is already there: apt is only called for what is missing. It waits for another apt
# that runs beside it, and runs through sudo where the caller is not root.
# Usage: install-deps.sh [SET...], each SET one of (test when none is given):
#   run            building the program and running it (the package's Depends and Recommends,
#                  cmake/Install.cmake): what the run and package commands need; every set
#                  includes it
#   test           what the tests need: their X servers, window managers, input methods, AT-SPI,
#                  weston, FUSE, Node.js, the browsers' decoder (node-text-encoding), and the
#                  other Japanese fonts users have (Noto CJK, VL Gothic) for the toolbars' fit
#   fuzz           the release's own clang (14 on Debian 12, 19 on Debian 13) and its sanitizer
#                  runtimes, for the fuzz build
#   package-check  lintian and mmdebstrap, for tests/test_package.sh
set -euo pipefail
[ $# -gt 0 ] || set -- test

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools libgl-dev libfontconfig-dev
  qt6-qpa-plugins fonts-ipafont-gothic xdg-utils file
  qt6-wayland fcitx5-frontend-qt6 qt6-translations-l10n
)
for set in "$@"; do
  case $set in
    run) ;;
    test)
      packages+=(
        clang-format
        libicu-dev
        qt6ct qt6-gtk-platformtheme
        libglib2.0-bin
        xvfb xauth xdotool x11-utils libx11-dev libxcb1-dev libxtst-dev libxdamage-dev xclip
        openbox twm
        ibus ibus-mozc fcitx5 fcitx5-mozc dbus-daemon dbus-bin
        at-spi2-core python3-pyatspi
        desktop-file-utils appstream
        weston
        fiu-utils
        fuse3 libfuse3-dev
        util-linux
        nodejs node-text-encoding
        fonts-noto-cjk fonts-vlgothic
      )
      ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    package-check) packages+=(lintian mmdebstrap mount xvfb xauth xdotool) ;;
    *)
      echo "usage: install-deps.sh [run|test|fuzz|package-check]..." >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps.sh: these packages are missing; install them as root:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  # Another apt (an upgrade, a software centre) may hold its locks: wait for it, up to 15
  # minutes. apt-get waits for dpkg's lock itself; the package lists' lock, which apt-get
  # update takes, it does not wait for on either release, so update is tried again.
  wait_seconds=900
  apt() {
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$wait_seconds" "$@"
  }
  errors=$(mktemp)
  trap 'rm -f "$errors"' EXIT
  deadline=$((SECONDS + wait_seconds))
  until apt update 2>"$errors"; do
    cat "$errors" >&2
    if ! grep -q 'Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      exit 1
    fi
    echo "Waiting for another apt to release the package lists..."
    sleep 5
  done
  cat "$errors" >&2
  apt install -y --no-install-recommends "${missing[@]}"
fi
