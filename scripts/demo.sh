#!/usr/bin/env bash
# The main job: installs what is missing, builds the library and runs the
# stand-in client against it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then ./scripts/setup.sh; else sudo ./scripts/setup.sh; fi
./scripts/build.sh plain >/dev/null
./build/plain/tools/lumivex_client "$@"
