#!/usr/bin/env bash
# Installs the Debian 12 packages Sigilo needs to build and test, if missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libsodium-dev
  # ACLs copied onto a replaced file (and read and set by the tests)
  libacl1-dev
  librsvg2-bin dpkg-dev
  # fonts: text, and the control pictures the editor shows for control bytes
  fonts-dejavu-core fonts-symbola
  # Qt's own texts in Spanish
  qt6-translations-l10n
  # tests: unit tests, the install tree's validators, the run under X, and
  # the age tool (driven at its passphrase prompt by expect) to check
  # protected documents against
  libgtest-dev zlib1g-dev age expect
  # prlimit and setpriv, to run sigilo-cli as an ordinary user under limits
  util-linux
  desktop-file-utils appstream file man-db
  # how the window starts: what it execs and opens
  strace
  xvfb xauth xdotool
  # bench_startup: its own X client, to see the windows map
  libxcb1-dev
  # private session and system buses for the signals that lock a document
  dbus
)
# Checks beyond the tests: sanitizers, clang-tidy and libFuzzer (scripts/check.sh).
if [ "${1:-}" = "--checks" ]; then
  packages+=(clang clang-tidy libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
