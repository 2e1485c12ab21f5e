#!/usr/bin/env bash
# Builds the Debian package: a release build with Debian's hardening flags for the /usr prefix
# (so that the help addresses point at the page the package installs), then cpack -G DEB.
# Prints the package's control data and its file list. PACKAGE_DIR picks the build folder;
# extra arguments go to cmake's configure step (for example
# -DSHEETLOOM_HOME_PAGE_ADDRESS=https://...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
build=${PACKAGE_DIR:-build-package}
# Debian's build flags, every hardening feature on (fortified functions, stack protector,
# read-only relocations, bind-now; the compiler makes position-independent programs itself).
# Given on the command line, so that they hold in a build folder configured before.
# CMake has no CPPFLAGS of its own: the preprocessor's flags go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@"
cmake --build "$build" --parallel "$(nproc)" --target sheetloom sheetloom_icon \
  sheetloom_man_page sheetloom_changelog sheetloom_help_page
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/sheetloom_*.deb | head -n 1)
echo "== $deb"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
