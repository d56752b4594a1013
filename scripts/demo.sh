#!/usr/bin/env bash
# The main job: installs what is missing, builds the library, generates a
# sample library of 20,000 pictures through the component's own stores, and
# runs the stand-in client on it with one query of every search type.
#   scripts/demo.sh [--count N] [--seed S] [client options such as --full]
set -euo pipefail
cd "$(dirname "$0")/.."

count=20000
seed=1
client_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) client_args+=("$1"); shift ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then ./scripts/setup.sh; else sudo ./scripts/setup.sh; fi
./scripts/build.sh plain >/dev/null

data="build/demo-library"
rm -rf "$data"
mkdir -p "$data"
echo "== generating a sample library of $count pictures (seed $seed) in $data"
./build/plain/tools/lumivex_sample_library --dir "$data/" --count "$count" --seed "$seed" --queries "$data/queries.txt"
echo
echo "== the stand-in client searches it through the exported interface"
./build/plain/tools/lumivex_client --data "$data/" --queries "$data/queries.txt" "${client_args[@]}"
