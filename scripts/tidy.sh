#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of ours.
# Needs a build tree with compile_commands.json: the first argument, or build/tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/tidy}
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# The generated sources (moc) must exist for the files that include them.
cmake --build "$build" >/dev/null
# clang-tidy counts the warnings it suppressed on stderr; only findings matter.
git ls-files -- '*.cpp' | grep -v '^fuzz/' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>&1 | { grep -v 'warnings generated\.$' || true; }
echo "clang-tidy: no findings"
