#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs:
# the launcher and the two programs, the .desktop entry, the AppStream
# metainfo, the MIME type of age files, the icons, the man pages, the
# copyright and the changelog; that the validators accept them, and that age
# files open with Sigilo through xdg-mime.
#   check_install.sh BUILD PREFIX APP-ID SHORT-VERSION VERSION SOURCE AGE-MIME-TYPE
set -euo pipefail
build=$1
prefix=$2
app_id=$3
version=$4
full_version=$5
source=$6
age_type=$7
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
  share/doc/sigilo/changelog.gz
  "share/mime/packages/$app_id.xml"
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

bash "$(dirname "$0")/validate_data.sh" "$prefix/share" "$app_id"
grep -qx 'Exec=sigilo %f' "$prefix/share/applications/$app_id.desktop"
grep -qx "MimeType=text/plain;$age_type;" "$prefix/share/applications/$app_id.desktop"
grep -q '^Categories=.*Utility;.*TextEditor;' "$prefix/share/applications/$app_id.desktop"

"$prefix/bin/sigilo-cli" --version | grep -qx "sigilo-cli $version"
for page in sigilo sigilo-cli; do
  man -l --warnings "$prefix/share/man/man1/$page.1.gz" >/dev/null 2>"$prefix/man-warnings" || true
  if [ -s "$prefix/man-warnings" ]; then cat "$prefix/man-warnings"; exit 1; fi
done
grep -q 'GPL-3.0-or-later' "$prefix/share/doc/sigilo/copyright"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$prefix/share/metainfo/$app_id.metainfo.xml"
# The changelog: a Debian one of this version, made from the history when the
# tree has one (the first commit's summary is there; package.sh, which builds
# just before, looks for the newest's).
zcat "$prefix/share/doc/sigilo/changelog.gz" >"$prefix/changelog"
[ "$(dpkg-parsechangelog -l "$prefix/changelog" -S Version)" = "$full_version" ] ||
  { echo "the changelog is not of $full_version"; head -n 5 "$prefix/changelog"; exit 1; }
if first=$(git -C "$source" log --max-parents=0 --format=%s 2>/dev/null | tail -n 1) && [ -n "$first" ]; then
  bash "$(dirname "$0")/changelog_has.sh" "$prefix/changelog" "$first"
fi
# age files open with Sigilo, from this tree's MIME type and desktop entry.
XDG_DATA_HOME=$prefix/share update-mime-database "$prefix/share/mime"
XDG_DATA_HOME=$prefix/share update-desktop-database "$prefix/share/applications"
bash "$(dirname "$0")/age_files.sh" "$app_id" "$age_type" "$prefix/share"
# Without a display the window says so in one line and exits 1.
status=0
env -i "$prefix/bin/sigilo" 2>"$prefix/no-display" || status=$?
[ "$status" -eq 1 ] || { echo "without a display sigilo exited $status"; exit 1; }
grep -q 'no hay una sesión gráfica' "$prefix/no-display" || { cat "$prefix/no-display"; exit 1; }
echo "install tree complete and valid"
