#!/usr/bin/env bash
# The main job: build the module, start the local harness service with the
# demo policy on the default endpoint, run the quickstart against it, and
# stop the service.  Everything stays on 127.0.0.1; no user env file is read.
source "$(dirname "$0")/env.sh"
"$ROOT/scripts/build.sh"

PORT=50051
scratch="$(mktemp -d)"
server_pid=""
cleanup() {
  local rc=$?
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
  exit "$rc"
}
trap cleanup EXIT

# The service ends when its stdin closes, so it cannot outlive this script.
mkfifo "$scratch/stdin"
exec 4<>"$scratch/stdin"
python tools/harness_server/harness_server.py --port "$PORT" --policy demo <"$scratch/stdin" >"$scratch/server.out" 4<&- &
server_pid=$!
for _ in $(seq 300); do
  [ -s "$scratch/server.out" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$scratch/server.out" ]; then
  echo "the local harness service did not start on 127.0.0.1:$PORT" >&2
  exit 1
fi

# The quickstart uses the default endpoint, which is this port on loopback.
unset VANTREL_HARNESS_ENDPOINT
export VANTREL_API_TOKEN="${VANTREL_DEMO_TOKEN:-demo-token}"
export VANTREL_USER_CONFIG_DIR="$scratch"
unset VANTREL_IAP_TOKEN
python examples/quickstart.py
