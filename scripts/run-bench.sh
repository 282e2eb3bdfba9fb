#!/usr/bin/env bash
# Runs every benchmark program and prints its figures. A program that exits non-zero, or
# reports an error for one of its cases ("ERROR OCCURRED", Google Benchmark's mark of a case
# stopped by SkipWithError), fails the run; the other programs still run first.
set -uo pipefail
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=offscreen
failed=()
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  "$b" --benchmark_counters_tabular=true | tee "$out"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    failed+=("$name (exit $rc)")
  elif grep -q "ERROR OCCURRED" "$out"; then
    failed+=("$name ($(grep -c "ERROR OCCURRED" "$out") case(s) with ERROR OCCURRED)")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== benchmarks failed:"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "== every benchmark ran without an error"
