#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a while
# (seconds per target: the first argument, 20 by default). A crash fails the
# run and leaves its input in build/fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in fuzz_file_form fuzz_codec fuzz_cipher fuzz_age fuzz_age_x25519 fuzz_scrypt fuzz_keys fuzz_ssh; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  status=0
  "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crash-$target-" -print_final_stats=1 >"$build/$target.log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY|Test unit written' "$build/$target.log" || true
  if [ "$status" -ne 0 ]; then
    echo "$target failed (status $status); see $build/$target.log"
    exit 1
  fi
done
