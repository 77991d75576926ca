#!/usr/bin/env bash
# Installs what is missing, builds Sigilo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release
# Only the program: the tests and benchmarks are built by scripts/test.sh.
cmake --build --preset release --target sigilo
exec ./build/release/app/sigilo "$@"
