#!/usr/bin/env bash
# Builds the tidy preset: every source of ours goes through clang-tidy (checks
# in .clang-tidy, warnings as errors) as it compiles, so a finding fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tidy >/dev/null
# clang-tidy counts the warnings it suppressed; only findings matter.
if ! cmake --build --preset tidy 2>&1 | { grep -v 'warnings generated\.$' || true; }; then
  echo "clang-tidy: findings above"
  exit 1
fi
echo "clang-tidy: no findings"
