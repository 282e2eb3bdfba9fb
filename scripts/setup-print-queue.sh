#!/usr/bin/env bash
# Starts the local CUPS daemon when it is not running and adds the PDF printer "Kasir-PDF"
# (cups-pdf) that the printing tests print receipts to. Safe to run again.
set -euo pipefail

PRINTER=Kasir-PDF

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo -n"; fi
fi

for tool in cupsd lpadmin lpstat; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
    echo "setup-print-queue: $tool tidak terpasang" >&2
    exit 1
  fi
done
export PATH="$PATH:/usr/sbin"

cups_up() { lpstat -r 2>/dev/null | grep -q "is running"; }

if ! cups_up; then
  $SUDO mkdir -p /run/cups
  $SUDO cupsd
  for _ in $(seq 1 50); do
    cups_up && break
    sleep 0.2
  done
fi
if ! cups_up; then
  echo "setup-print-queue: cupsd tidak bisa dijalankan" >&2
  exit 1
fi

if ! lpstat -p "$PRINTER" >/dev/null 2>&1; then
  PPD=""
  for p in /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd; do
    if [ -f "$p" ]; then PPD="$p"; break; fi
  done
  if [ -z "$PPD" ]; then
    echo "setup-print-queue: driver cups-pdf tidak ditemukan" >&2
    exit 1
  fi
  $SUDO lpadmin -p "$PRINTER" -v cups-pdf:/ -P "$PPD" -E
fi
# A queue left stopped or rejecting by an earlier run would fail every print.
$SUDO cupsenable "$PRINTER" 2>/dev/null || $SUDO /usr/sbin/cupsenable "$PRINTER"
$SUDO cupsaccept "$PRINTER" 2>/dev/null || $SUDO /usr/sbin/cupsaccept "$PRINTER"
lpstat -p "$PRINTER"
