#!/usr/bin/env bash
# The live answer card: render time per streamed chunk of a 2,000-word answer, in headless Chromium.
# Run by scripts/run-bench.sh under the test services.
set -euo pipefail
cd "$(dirname "$0")/.."
node web/e2e/answer-render.bench.mjs
