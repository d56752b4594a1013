#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the suites
# three times (plain, ASan+UBSan, TSan), builds the benchmarks and runs each
# fuzzer for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then ./scripts/setup.sh; else sudo ./scripts/setup.sh; fi

jobs="${LUMIVEX_JOBS:-$(nproc)}"
run_suite() {
  local flavour="$1"; shift
  echo "== ${flavour}: build"
  ./scripts/build.sh "$flavour"
  echo "== ${flavour}: tests"
  (cd "build/${flavour}" && "$@" ctest --output-on-failure --no-tests=error -j "$jobs")
}

run_suite plain env
# The sanitizer builds kill and restart the syncing client fewer times.
run_suite asan env LUMIVEX_CRASH_RUNS=8 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# ThreadSanitizer needs a memory layout without full address randomisation.
run_suite tsan env LUMIVEX_CRASH_RUNS=8 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R

# The benchmarks are not run here, only kept building.
echo "== bench: build"
./scripts/build.sh bench >/dev/null

if [ -d tests/fuzz ]; then
  echo "== fuzz: build"
  ./scripts/build.sh fuzz
  ./scripts/fuzz.sh build/fuzz "${LUMIVEX_FUZZ_SECONDS:-20}"
fi
echo "== all tests passed"
