#!/usr/bin/env bash
# Installs the Debian 12 packages Sigilo needs, if missing:
#   setup.sh           to build, test, benchmark and package it
#   setup.sh --run     only to build the program and run it (scripts/run.sh)
#   setup.sh --checks  also the sanitizers, clang-tidy and libFuzzer (scripts/check.sh)
set -euo pipefail
. "$(dirname "$0")/apt.sh"

# To build the program and run it.
packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libsodium-dev
  # RSA and AES for SSH keys (OpenSSL's libcrypto)
  libssl-dev
  # ACLs copied onto a replaced file (and read and set by the tests)
  libacl1-dev
  # the icons, drawn at build time
  librsvg2-bin
  # fonts: text, and the control pictures the editor shows for control bytes
  fonts-dejavu-core fonts-symbola
  # Qt's own texts in Spanish
  qt6-translations-l10n
)
# To test, benchmark and package it besides.
tests=(
  # tests: unit tests, the install tree's validators, the run under X, and
  # the age tool (driven at its passphrase prompt by expect) to check
  # protected documents against
  libgtest-dev zlib1g-dev age expect
  # ssh-keygen, to check SSH keys and their stanzas against, and a
  # bcrypt_pbkdf to check ours against on random inputs
  openssh-client python3-bcrypt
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
  # the Debian package: its dependencies, its check, and what the desktop
  # makes of it (MIME types, xdg-mime's queries through File::MimeInfo)
  dpkg-dev lintian shared-mime-info xdg-utils libfile-mimeinfo-perl
)
case "${1:-}" in
  --run) ;;
  --checks) packages+=("${tests[@]}" clang clang-tidy libclang-rt-14-dev) ;;
  *) packages+=("${tests[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
