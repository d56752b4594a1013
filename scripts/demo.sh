#!/usr/bin/env bash
# The main job: installs what is missing, builds the library, starts the
# stand-in cloud service with a library of 20,000 pictures, and runs the
# stand-in client against it: it logs in, asks for a refresh, shows the sync
# of every data type as rows arrive, then runs one search of every type over
# what was synced. Both stop at the end.
#   scripts/demo.sh [--count N] [--seed S] [client options such as --full or --verbose]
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
echo "== building (build/plain)"
./scripts/build.sh plain >/dev/null

run="build/demo-run"
rm -rf "$run"
mkdir -p "$run"
echo "== the main job: the stand-in cloud service (tools/cloud_service/) plays the user's cloud drive on"
echo "   loopback; the stand-in client (tools/stand_in_client.cpp) plays the desktop application, which loads"
echo "   liblumivex.so, lets it sync the user's picture library into two SQLite files, and searches them."
echo
echo "== starting the stand-in cloud service with $count pictures (seed $seed); its files go to $run/service"
./build/plain/tools/lumivex_cloud_service --dir "$run/service" --count "$count" --seed "$seed" \
  >"$run/service.out" 2>&1 &
service_pid=$!
stop_service() {
  if kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid"
    wait "$service_pid" || true
  fi
}
trap stop_service EXIT
# service.json is written last: its presence means the service listens.
for _ in $(seq 600); do
  [ -f "$run/service/service.json" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    cat "$run/service.out" >&2
    exit 1
  fi
  sleep 0.1
done
[ -f "$run/service/service.json" ] || { echo "the service did not start" >&2; exit 1; }
echo

status=0
./build/plain/tools/lumivex_client --data "$run/client/" --service "$run/service" "${client_args[@]}" || status=$?

stop_service
trap - EXIT
echo
echo "== the stand-in cloud service stopped"
summary=$(python3 - "$run/service/requests.jsonl" <<'PY'
import json, sys
api = passed = 0
for line in open(sys.argv[1]):
    entry = json.loads(line)
    if entry.get("endpoint") in ("control", "unknown"):
        continue
    api += 1
    passed += bool(entry.get("checks_passed"))
print(f"   it answered {api} requests of the signed API; {passed} passed every check (signature, cookies, fields)")
PY
)
echo "$summary"
echo "   its request log: $run/service/requests.jsonl"
exit "$status"
