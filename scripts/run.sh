#!/usr/bin/env bash
# Launches the program against the stand-in backend on 127.0.0.1:8000 (the built-in API address of a
# default build), starting it unless a backend already answers there. Sign-ins the stand-in issues are
# kept in build/stand-in-sign-ins.json, so the program stays signed in from one run to the next.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/dev/velto}
health=http://localhost:8000/health

# The HTTP status of the health check ("000": nothing answers).
health_status() { curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$health"; }

backend_pid=""
status=$(health_status)
if [[ $status == 2* ]]; then
  echo "run: a backend already answers on localhost:8000; using it"
elif [[ $status != 000 ]]; then
  echo "run: something that is not a Velto backend answers on localhost:8000 (GET /health: HTTP $status)." >&2
  echo "run: stop it and run again; Velto looks for its backend there." >&2
  exit 1
else
  mkdir -p build
  node test/fake-backend/server.mjs --scenario demo --host 127.0.0.1 --port 8000 \
    --sign-ins build/stand-in-sign-ins.json &
  backend_pid=$!
  trap 'kill "$backend_pid" 2>/dev/null' EXIT
  for _ in $(seq 100); do
    [[ $(health_status) == 2* ]] && break
    if ! kill -0 "$backend_pid" 2>/dev/null; then
      echo "run: the stand-in backend did not start (see above)" >&2
      exit 1
    fi
    sleep 0.1
  done
  [[ $(health_status) == 2* ]] || { echo "run: the stand-in backend does not answer on localhost:8000" >&2; exit 1; }
fi
"$bin"
