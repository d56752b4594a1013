#!/usr/bin/env bash
# Configures and builds one flavour of the project with Ninja on all cores.
#   scripts/build.sh [plain|asan|tsan|bench|fuzz]   (default: plain)
# The build goes to build/<flavour>; LUMIVEX_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour="${1:-plain}"
dir="build/${flavour}"
args=(-G Ninja -DLUMIVEX_WERROR=ON)
case "$flavour" in
  plain) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)  args+=(-DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_SANITIZE=address) ;;
  tsan)  args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_SANITIZE=thread) ;;
  bench) args+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DLUMIVEX_BUILD_TESTS=OFF -DLUMIVEX_BUILD_BENCH=ON) ;;
  fuzz)  args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_SANITIZE=address -DLUMIVEX_BUILD_TESTS=OFF
                -DLUMIVEX_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${LUMIVEX_JOBS:-$(nproc)}"
