#!/usr/bin/env bash
# The web process's memory over a long live session in the real program: growth a minute while lines and
# answers stream, in a quiet spell after them, and with sound alone (web/e2e/realapp/live-memory.bench.mjs;
# its durations are set by VELTO_BENCH_* variables). Run by scripts/run-bench.sh under the test services;
# argument: the build directory.
set -euo pipefail
dir=$(realpath "${1:-build/bench}")
cd "$(dirname "$0")/.."
VELTO_BUILD_DIR=$dir node web/e2e/realapp/live-memory.bench.mjs
