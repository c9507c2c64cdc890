#!/usr/bin/env bash
# capture_region of 1920 x 1080 on the test Xvfb: capture and encoding reported separately.
set -euo pipefail
dir=${1:-build/bench}
"$dir/bench/screen/screen_x11_capture" --benchmark_counters_tabular=true
