#!/usr/bin/env bash
# Runs every benchmark program and prints its figures.
set -euo pipefail
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=offscreen
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
