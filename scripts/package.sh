#!/usr/bin/env bash
# Builds the Debian package from the release build (build/release/sigilo_*.deb)
# and checks what it built: lintian (its notes are shown; an error or a
# warning fails) and the validators on its desktop entry, AppStream metainfo
# and MIME type. With --try-install: installs it with apt (through sudo when
# not root, as setup.sh does), checks that both programs start, that the
# package's triggers registered the MIME type of age files, and that a .age
# file opens with Sigilo through xdg-mime; then removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/apt.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/sigilo_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/sigilo_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/package"
app_id=$(sed -n 's/^SIGILO_APP_ID:STRING=//p' build/release/CMakeCache.txt)
age_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$work/package/usr/share/mime/packages/$app_id.xml")
echo "lintian:"
lintian --display-info --fail-on error,warning "$deb"
bash tests/install/validate_data.sh "$work/package/usr/share" "$app_id"
# Its changelog, made as it was built, has the newest commit.
zcat "$work/package/usr/share/doc/sigilo/changelog.gz" >"$work/changelog"
bash tests/install/changelog_has.sh "$work/changelog" "$(git log -1 --no-merges --format=%s)"

if [ "${1:-}" = "--try-install" ]; then
  if dpkg-query -W -f='${Status}' sigilo 2>/dev/null | grep -q "install ok installed"; then
    echo "sigilo is installed already, so the package cannot be tried here; remove it first"
    exit 1
  fi
  apt_get install -y -qq "./$deb" >/dev/null
  trap 'apt_get remove -y -qq sigilo >/dev/null; rm -rf "$work"' EXIT
  /usr/bin/sigilo-cli --version
  mkdir -m 700 "$work/run"
  status=0
  # No bus of the machine's, nor its user's home.
  HOME=$work DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus \
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run timeout 5 /usr/bin/sigilo || status=$?
  # Still running when the time ran out: it started.
  if [ "$status" -ne 124 ]; then
    echo "the installed sigilo did not keep running (status $status)"
    exit 1
  fi
  echo "the installed package starts"
  grep -qx "$age_type" /usr/share/mime/types ||
    { echo "the package's MIME type $age_type is not in the system's database"; exit 1; }
  bash tests/install/age_files.sh "$app_id" "$age_type"
fi
