#!/usr/bin/env bash
# Installs what is missing to build and run the program (not the tests'
# packages), builds it (preset run: no tests or benchmarks, and a new
# compiler's new warning does not stop the build) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
cmake --preset run >/dev/null
cmake --build --preset run --target sigilo_window
exec ./build/run/app/sigilo "$@"
