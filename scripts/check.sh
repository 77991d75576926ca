#!/usr/bin/env bash
# What CI runs after the tests: the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, clang-tidy, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --checks

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan

echo "== clang-tidy"
bash scripts/tidy.sh

echo "== fuzzing"
bash scripts/fuzz.sh "${SIGILO_FUZZ_SECONDS:-20}"
