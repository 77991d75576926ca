#!/usr/bin/env bash
# The validators on what an install tree or an unpacked package gives the
# desktop, each of which must say nothing: the desktop entry
# (desktop-file-validate, hints included), the AppStream metainfo
# (appstreamcli, pedantic and strict, without fetching its example URLs) and
# the MIME type of age files (read by update-mime-database into a private
# database).
#   validate_data.sh SHARE-DIR APP-ID
set -euo pipefail
share=$1
app_id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

said=$(desktop-file-validate "$share/applications/$app_id.desktop" 2>&1) || true
[ -z "$said" ] || { echo "desktop-file-validate: $said"; exit 1; }
appstreamcli validate --pedantic --strict --no-net "$share/metainfo/$app_id.metainfo.xml" >"$work/appstream" 2>&1 ||
  { cat "$work/appstream"; exit 1; }
mkdir -p "$work/mime/packages"
cp "$share/mime/packages/$app_id.xml" "$work/mime/packages/"
said=$(XDG_DATA_HOME=$work update-mime-database "$work/mime" 2>&1) || true
[ -z "$said" ] && [ -s "$work/mime/globs2" ] || { echo "update-mime-database: $said"; exit 1; }
echo "desktop entry, AppStream metainfo and MIME type valid"
