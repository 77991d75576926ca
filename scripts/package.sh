#!/usr/bin/env bash
# Builds the Debian package from the release build (build/release/sigilo_*.deb).
# With --try-install: installs it with apt, checks that both programs start,
# and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/sigilo_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/sigilo_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends

if [ "${1:-}" = "--try-install" ]; then
  if dpkg-query -W -f='${Status}' sigilo 2>/dev/null | grep -q "install ok installed"; then
    echo "sigilo is installed already, so the package cannot be tried here; remove it first"
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
  trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq sigilo >/dev/null' EXIT
  /usr/bin/sigilo-cli --version
  status=0
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) timeout 5 /usr/bin/sigilo || status=$?
  # Still running when the time ran out: it started.
  if [ "$status" -ne 124 ]; then
    echo "the installed sigilo did not keep running (status $status)"
    exit 1
  fi
  echo "the installed package starts"
fi
