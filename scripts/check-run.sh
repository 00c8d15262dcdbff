#!/usr/bin/env bash
# `make run` builds the app alone: a first run must not wait for every test and benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
builds=$(make -n run | grep -E '^cmake --build ' || true)
if [ "$(printf '%s\n' "$builds" | grep -c .)" -ne 1 ] || ! grep -qE -- '--target larkspan$' <<<"$builds"; then
  echo "make run must build the larkspan target alone; it runs:"
  printf '%s\n' "$builds"
  exit 1
fi
