#!/usr/bin/env bash
# Launches the program against the stand-in backend on 127.0.0.1:8000, starting it unless something
# already answers there.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/dev/velto}

backend_pid=""
if curl -s -o /dev/null --max-time 2 http://127.0.0.1:8000/health; then
  echo "run: something already answers on 127.0.0.1:8000; using it"
elif [ -f test/fake-backend/server.mjs ]; then
  node test/fake-backend/server.mjs --scenario demo --host 127.0.0.1 --port 8000 &
  backend_pid=$!
  trap '[ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null' EXIT
  for _ in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:8000/health && break; sleep 0.1; done
else
  echo "run: the stand-in backend is not built yet; launching without it"
fi
"$bin"
