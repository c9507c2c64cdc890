#!/usr/bin/env bash
# Shell figures against a bare WebKitGTK program (the floor, bench/shell/floor.cpp), both in the same
# run: start to first paint, invoke round trip, idle memory. Run by scripts/run-bench.sh under the test
# services; argument: the build directory (a release build).
#
# Without a GPU the program draws without accelerated compositing (shell/compositing.cpp); each
# figure is also printed with compositing forced on, the policy a GPU gets, so what the page costs
# there stays in view.
set -uo pipefail
dir=${1:-build/bench}
fig=$dir/bench/shell/velto_shell_figures
floor=$dir/bench/shell/velto_shell_floor
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t ? "meets" : "MISSES") " the target ≤ " t}'; }

# What the first screen loads before it can draw: the page, its scripts and the style sheet.
web=$dir/web-dist
first=0
for f in index.html $(grep -oE '(src|href)="/assets/[^"]+\.(js|css)"' "$web/index.html" | sed -E 's/^[a-z]+="\///; s/"$//'); do
  first=$((first + $(stat -c %s "$web/$f")))
done
echo "first screen's page, scripts and style sheet: $((first / 1024)) KiB before compression"

paint() { # paint LABEL ENV…: 5 alternated runs of each
  local label=$1; shift
  local s=() m=()
  for _ in 1 2 3 4 5; do
    s+=("$(env "$@" "$fig" start)")
    m+=("$(env "$@" "$floor" paint)")
  done
  local sm mm r
  sm=$(printf '%s\n' "${s[@]}" | median)
  mm=$(printf '%s\n' "${m[@]}" | median)
  r=$(ratio "$sm" "$mm")
  echo "start to first paint, $label: program ${sm} ms (runs ${s[*]}), bare window ${mm} ms (runs ${m[*]}), ratio $r"
  [ "$label" = "as run" ] && echo "  first paint ratio $r: $(verdict "$r" 1.15)"
}
paint "as run" X=1
paint "compositing on" WEBKIT_FORCE_COMPOSITING_MODE=1

# Invoke: native arrival-to-arrival stamps over 4,000 calls after a warm-up, 5 alternated runs of each;
# the ratios are the medians of the run pairs' ratios, so the machine's drift cancels out.
calls=4200
runs=()
for _ in 1 2 3 4 5; do
  read -r a b _ < <("$fig" invoke $calls)
  read -r c d _ < <("$floor" invoke $calls)
  runs+=("$a $b $c $d")
done
col() { printf '%s\n' "${runs[@]}" | awk -v k="$1" '{print $k}' | median; }
pairs() { printf '%s\n' "${runs[@]}" | awk -v n="$1" -v d="$2" '{printf "%.3f\n", $n / $d}' | median; }
r50=$(printf '%.2f' "$(pairs 1 3)"); r99=$(printf '%.2f' "$(pairs 2 4)")
echo "invoke round trip (native stamps, arrival to arrival; median of 5 runs of 4,000 calls): program median $(col 1) µs p99 $(col 2) µs, bare window median $(col 3) µs p99 $(col 4) µs"
echo "  runs (program median p99, bare median p99, µs): $(printf '[%s] ' "${runs[@]}")"
echo "  invoke ratio median $r50: $(verdict "$r50" 1.1); p99 $r99: $(verdict "$r99" 1.1)"

# Idle memory: proportional set size of each whole process tree, 15 s after its window shows (the
# program on its sign-in screen, the floor on its static page). Both run side by side, so the pages
# they share with each other and with the rest of the machine are divided alike.
tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
pss() { awk '/^Pss:/ {print $2}' /proc/"$1"/smaps_rollup 2>/dev/null || echo 0; }
measure() { # measure PID: "total_kib per-process…"
  local total=0 parts="" v
  for p in $(tree "$1"); do
    v=$(pss "$p")
    total=$((total + v))
    parts="$parts $(cat /proc/"$p"/comm 2>/dev/null) $((v / 1024)) MiB,"
  done
  echo "$total${parts%,}"
}
memory() { # memory LABEL ENV…
  local label=$1; shift
  env "$@" "$dir/velto" >/dev/null 2>&1 &
  local app=$!
  env "$@" "$floor" idle >/dev/null 2>&1 &
  local bare=$!
  timeout 20 xdotool search --sync --onlyvisible --pid $app >/dev/null 2>&1
  timeout 20 xdotool search --sync --onlyvisible --pid $bare >/dev/null 2>&1
  sleep 15
  local a b r
  a=$(measure $app)
  b=$(measure $bare)
  kill $app $bare
  wait $app $bare 2>/dev/null
  r=$(ratio "${a%% *}" "${b%% *}")
  echo "idle memory (PSS of the process tree), $label: program $((${a%% *} / 1024)) MiB (${a#* }), bare window $((${b%% *} / 1024)) MiB (${b#* }), ratio $r"
  [ "$label" = "as run" ] && echo "  idle memory ratio $r: $(verdict "$r" 1.15)"
}
memory "as run" X=1
memory "compositing on" WEBKIT_FORCE_COMPOSITING_MODE=1
