#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs:
# the two programs, the .desktop entry, the AppStream metainfo, the icons and
# the man page, and that the validators accept them.
set -euo pipefail
build=$1
prefix=$2
app_id=$3
version=$4
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

expect=(
  bin/sigilo
  libexec/sigilo/sigilo
  bin/sigilo-cli
  "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$app_id.svg"
  share/man/man1/sigilo-cli.1.gz
  share/man/man1/sigilo.1.gz
  share/doc/sigilo/copyright
)
for size in 16 24 32 48 64 128 256 512; do
  expect+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for f in "${expect[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
for size in 16 48 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png" | grep -q "PNG image data, $size x $size" ||
    { echo "icon $size is not a $size px PNG"; exit 1; }
done
[ -x "$prefix/bin/sigilo" ] && [ -x "$prefix/libexec/sigilo/sigilo" ] && [ -x "$prefix/bin/sigilo-cli" ]
# No search path of our own in a program: every library is the system's.
for program in bin/sigilo libexec/sigilo/sigilo bin/sigilo-cli; do
  if readelf -d "$prefix/$program" | grep -E "R(UN)?PATH"; then echo "$program has a library search path"; exit 1; fi
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop"
grep -qx 'Exec=sigilo %f' "$prefix/share/applications/$app_id.desktop"
grep -qx 'MimeType=text/plain;' "$prefix/share/applications/$app_id.desktop"
grep -q '^Categories=.*Utility;.*TextEditor;' "$prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"

"$prefix/bin/sigilo-cli" --version | grep -qx "sigilo-cli $version"
for page in sigilo sigilo-cli; do
  man -l --warnings "$prefix/share/man/man1/$page.1.gz" >/dev/null 2>"$prefix/man-warnings" || true
  if [ -s "$prefix/man-warnings" ]; then cat "$prefix/man-warnings"; exit 1; fi
done
grep -q 'GPL-3.0-or-later' "$prefix/share/doc/sigilo/copyright"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$prefix/share/metainfo/$app_id.metainfo.xml"
# Without a display the window says so in one line and exits 1.
status=0
env -i "$prefix/bin/sigilo" 2>"$prefix/no-display" || status=$?
[ "$status" -eq 1 ] || { echo "without a display sigilo exited $status"; exit 1; }
grep -q 'no hay una sesión gráfica' "$prefix/no-display" || { cat "$prefix/no-display"; exit 1; }
echo "install tree complete and valid"
