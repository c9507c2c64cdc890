#!/usr/bin/env bash
# Runs every benchmark binary of a bench build, then the whole-program benchmark scripts.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/bench}
status=0
for b in $(find "$dir/bench" -maxdepth 2 -type f -executable -name '*_bench' | sort); do
  echo "==> $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
for s in $(ls bench/*.sh 2>/dev/null | sort); do
  echo "==> $s"
  scripts/with-services.sh bash "$s" "$dir" || status=1
done
exit $status
