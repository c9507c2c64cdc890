#!/usr/bin/env bash
# The page's per-frame cost of the capture path (tracker, Base64 decode, send), in Chromium.
# Run by scripts/run-bench.sh under the test services; argument: the build directory.
set -uo pipefail
cd "$(dirname "$0")/.."
VELTO_BUILD_DIR=${1:-build/bench} node web/e2e/capture-bench.mjs
