#!/usr/bin/env bash
# Builds the benchmarks (-O2, release) and runs every one of them.
#   scripts/bench.sh [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then ./scripts/setup.sh; else sudo ./scripts/setup.sh; fi
./scripts/build.sh bench >/dev/null
shopt -s nullglob
for program in build/bench/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
done
