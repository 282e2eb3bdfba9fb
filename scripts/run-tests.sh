#!/usr/bin/env bash
# Runs every test program headless under CTest. Starts the local print queue the
# printing tests use when CUPS is available.
set -euo pipefail
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 LC_ALL=C.UTF-8

if [ -x scripts/setup-print-queue.sh ]; then
  bash scripts/setup-print-queue.sh || { [ "${CI:-}" = "true" ] && exit 1; echo "Antrian cetak tidak tersedia"; }
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
