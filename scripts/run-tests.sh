#!/usr/bin/env bash
# Runs every test suite with the test services up and prints each runner's summary.
# Exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

exec scripts/with-services.sh bash -c '
  status=0
  run() { echo; echo "==> $1"; shift; "$@" || status=1; }
  run "C++ tests (dev build)" ctest --preset dev -j4
  run "C++ sound-server tests on PipeWire" env PULSE_SERVER="$VELTO_TEST_PIPEWIRE_SERVER" \
    VELTO_TEST_PULSE_PID="$VELTO_TEST_PIPEWIRE_PULSE_PID" ctest --preset dev -L pulse
  run "C++ unit tests under ASan+UBSan" ctest --preset asan -j4
  run "C++ concurrency tests under TSan" ctest --preset tsan -j4
  run "Web unit tests (Vitest)" bash -c "cd web && npx vitest run"
  run "Web import layout (dependency-cruiser)" bash -c "cd web && npx depcruise src"
  run "Browser tests (Playwright + Chromium)" node web/e2e/run.mjs
  run "Whole program (WebKitWebDriver)" node web/e2e/realapp/run.mjs
  echo
  if [ $status -eq 0 ]; then echo "All test suites passed."; else echo "Some test suites FAILED."; fi
  exit $status
'
