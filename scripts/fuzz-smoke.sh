#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short, fixed time.
# Skips cleanly when clang is absent. Seeds come from the tests' fixtures only: the verdict
# fuzzer starts from the public parsing suite when it is present.
set -euo pipefail
command -v clang++ >/dev/null 2>&1 || { echo "clang not found: fuzzing skipped"; exit 0; }
seconds="${FUZZ_SECONDS:-20}"
suite=../shared/testdata/json-test-suite/test_parsing
make fuzz >/dev/null
shopt -s nullglob
for f in build/fuzz/packages/*/*_fuzzer build/fuzz/apps/larkspan/native/*_fuzzer; do
  echo "fuzzing $(basename "$f") for ${seconds}s"
  corpus=$(mktemp -d)
  seeds=()
  if [[ $(basename "$f") == reader_verdict_fuzzer && -d $suite ]]; then seeds=("$suite"); fi
  "$f" -seed=1 -runs="${FUZZ_RUNS:-300000}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
