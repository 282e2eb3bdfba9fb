#!/usr/bin/env bash
# Runs the whole test suite (as `make test` does) while one CPU-bound process per core runs
# beside it, as on a busy shop PC or a shared build runner. A test that passes only on an idle
# machine fails here.
#
#   scripts/run-under-load.sh [BUILD_DIR] [RUNS]
#
# RUNS (default 1) runs the suite that many times in a row; the script stops at the first run
# that fails and exits non-zero. LOAD_PROCS overrides the number of busy processes.
set -uo pipefail
BUILD_DIR=${1:-build}
RUNS=${2:-1}
LOAD_PROCS=${LOAD_PROCS:-$(nproc)}
cd "$(dirname "$0")/.."

if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  echo "Folder build '$BUILD_DIR' belum dikonfigurasi (jalankan: make build)" >&2
  exit 2
fi

busy=()
stop_load() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${busy[@]}"; do
    wait "$pid" 2>/dev/null
  done
  busy=()
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

for _ in $(seq "$LOAD_PROCS"); do
  # A plain shell loop: pure CPU, no output, nothing to install.
  ( trap - INT TERM; while :; do :; done ) &
  busy+=("$!")
done
echo "Beban: $LOAD_PROCS proses sibuk ($(nproc) inti), load $(cut -d' ' -f1-3 /proc/loadavg)"

for run in $(seq "$RUNS"); do
  echo "=== Putaran $run dari $RUNS ==="
  start=$(date +%s)
  bash scripts/run-tests.sh "$BUILD_DIR"
  rc=$?
  echo "=== Putaran $run: kode $rc, $(( $(date +%s) - start )) s, load $(cut -d' ' -f1-3 /proc/loadavg) ==="
  if [ "$rc" -ne 0 ]; then
    exit "$rc"
  fi
done
exit 0
