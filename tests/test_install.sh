#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) and checks that a desktop finds everything:
# the program, a valid desktop entry and AppStream metainfo, the icons in the usual sizes, the
# help page that the help addresses point at, the licence, the manual page; and that the
# version record reached every copy of it.
# Arguments: BUILD_DIR GENERATED_DIR PREFIX BINDIR DATADIR DOCDIR APP_ID ICON VERSION
#            PRODUCT_VERSION HELP_ADDRESS ONLINE_HELP_ADDRESS
set -euo pipefail
build=$1 generated=$2 prefix=$3 bindir=$4 datadir=$5 docdir=$6 app_id=$7 icon=$8
version=$9 product_version=${10} help_address=${11} online_help_address=${12}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if "$@"; then echo "ok: $*"; else fail "$*"; fi; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" >"$scratch.log" 2>&1 || { cat "$scratch.log"; exit 1; }
rm -f "$scratch.log"
root=$scratch$prefix

# A relative GNUInstallDirs folder lies under the prefix; an absolute one stands as it is.
under_root() { case $1 in /*) echo "$scratch$1" ;; *) echo "$root/$1" ;; esac; }
bin=$(under_root "$bindir")
data=$(under_root "$datadir")
doc=$(under_root "$docdir")

desktop=$data/applications/$app_id.desktop
metainfo=$data/metainfo/$app_id.metainfo.xml

check test -x "$bin/sheetloom"
check test -f "$desktop"
check desktop-file-validate "$desktop"
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_program=$(key Exec | cut -d' ' -f1)
check test "$exec_program" = sheetloom
check test -x "$bin/$exec_program"
# The program opens pages it wrote from the command line, but is no handler of HTML files: the
# preview opens pages with the desktop's default for HTML, which must never be the program.
# No MIME type, and an Exec line that takes no file.
check test -z "$(key MimeType)"
check test "$(key Exec)" = sheetloom
check test "$(key Icon)" = "$icon"
check test "$(key 'Name\[ja\]')" = Sheetloom
check test "$(key 'Comment\[ja\]')" = "テキストを入力するだけで、簡単に Html ファイルができます。"

check test -f "$metainfo"
check appstreamcli validate --no-net "$metainfo"
check grep -q "<release version=\"$version\"" "$metainfo"
check grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"

# The PNG's size is in its header: width and height as 4-byte numbers at offsets 16 and 20.
for size in 16 22 24 32 48 64 128 256; do
  png=$data/icons/hicolor/${size}x$size/apps/$icon.png
  check test "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
  check test "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ')" = " $size $size"
done
check grep -q "<svg" "$data/icons/hicolor/scalable/apps/$icon.svg"

# Addresses that are installed files must name the installed help page.
for address in "$help_address" "$online_help_address"; do
  case $address in
    file://*)
      path=${address#file://}
      path=$(printf '%b' "${path//%/\\x}")
      check test -f "$scratch$path"
      check grep -q '<html lang="ja">' "$scratch$path"
      ;;
    *) echo "skip: $address is not an installed file" ;;
  esac
done

check grep -q "MIT License" "$doc/LICENSE"

# The manual page, compressed, of this version.
man_page=$data/man/man1/sheetloom.1.gz
check gzip -t "$man_page"
check sh -c "gzip -dc '$man_page' | grep -q '^\.TH SHEETLOOM 1 .*\"Sheetloom $version\"'"

rc=$generated/sheetloom.rc
check grep -q "^FILEVERSION ${version//./,}\$" "$rc"
check grep -q "VALUE \"FileVersion\", \"$version\"" "$rc"
check grep -q "VALUE \"ProductVersion\", \"$product_version\"" "$rc"
check grep -q 'VALUE "FileDescription", "html ファイルの簡単作成ソフト"' "$rc"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install checks passed"
