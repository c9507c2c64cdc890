#!/usr/bin/env bash
# Shell figures: start to first paint (against a minimal WebKitGTK window), invoke round trip, idle memory.
# Run by scripts/run-bench.sh under the test services; argument: the build directory.
set -uo pipefail
dir=${1:-build/bench}
fig=$dir/bench/shell/velto_shell_figures
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

starts=(); minis=()
for i in 1 2 3 4 5; do
  starts+=("$("$fig" start)")
  minis+=("$("$fig" minimal)")
done
s=$(printf '%s\n' "${starts[@]}" | median)
m=$(printf '%s\n' "${minis[@]}" | median)
echo "start to first paint: shell + main page ${s} ms, minimal WebKitGTK window ${m} ms, ratio $(awk "BEGIN {printf \"%.2f\", $s / $m}") (target ≤ 1.3)"

read -r p50 p99 mean < <("$fig" invoke)
echo "invoke round trip over 1,000 calls: median ${p50} ms, p99 ${p99} ms, mean ${mean} ms (target p99 < 2 ms; the page clock is coarse)"

"$dir/velto" >/dev/null 2>&1 &
pid=$!
sleep 6
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
own=$(rss $pid)
descendants() { for c in $(ps -o pid= --ppid "$1"); do echo "$c"; descendants "$c"; done; }
kids=0
for c in $(descendants $pid); do kids=$((kids + $(rss "$c"))); done
echo "idle resident memory: program ${own} KiB, WebKit processes ${kids} KiB"
kill $pid
wait $pid 2>/dev/null
