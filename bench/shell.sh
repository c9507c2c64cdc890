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
  if [ "$label" = "as run" ]; then echo "  first paint ratio $r: $(verdict "$r" 1.15)"; fi
}
paint "as run" X=1
paint "compositing on" WEBKIT_FORCE_COMPOSITING_MODE=1

# Invoke: the gap between two arrivals of a call on the native side is one whole round trip (page →
# native → page → next call), read on a clock finer than the page's. Each run pair is the program and
# the floor side by side, 4,000 calls each after a warm-up, so both meet the machine's load alike;
# the figures pool the gaps of 5 pairs.
calls=4200
tmp=$(mktemp -d)
pairs() { # pairs COUNT FLOOR_MODE: the program and the floor side by side, COUNT times
  local i a b
  for i in $(seq "$1"); do
    "$fig" invoke $calls >"$tmp/program.$i" &
    a=$!
    "$floor" "$2" $calls >"$tmp/$2.$i" &
    b=$!
    wait $a $b
  done
}
pairs 5 invoke
pct() { cat "$tmp/$1".* | sort -n | awk -v q="$2" '{a[NR]=$1} END {i=int(NR*q); if (i<1) i=1; print a[i]}'; }
s50=$(pct program 0.5); s99=$(pct program 0.99); f50=$(pct invoke 0.5); f99=$(pct invoke 0.99)
n=$(cat "$tmp"/program.* | wc -l)
rm -f "$tmp"/program.* "$tmp"/invoke.*
r50=$(ratio "$s50" "$f50"); r99=$(ratio "$s99" "$f99")
echo "invoke round trip (native stamps, arrival to arrival, $n calls each): program median ${s50} µs p99 ${s99} µs, bare window median ${f50} µs p99 ${f99} µs"
echo "  invoke ratio median $r50: $(verdict "$r50" 1.1); p99 $r99: $(verdict "$r99" 1.1)"

# For reference, not a target: the program against the floor's page in the state a real page's calls
# meet (start-up objects made and dropped, keyed calls, replies turned into values). The bare page
# never runs JavaScriptCore's timed eden collections; a started one does, and they make the tail.
pairs 3 started
s50=$(pct program 0.5); s99=$(pct program 0.99); t50=$(pct started 0.5); t99=$(pct started 0.99)
rm -rf "$tmp"
echo "  for reference, against a started page: program median ${s50} µs p99 ${s99} µs, started page median ${t50} µs p99 ${t99} µs, ratios $(ratio "$s50" "$t50") and $(ratio "$s99" "$t99")"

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
  if [ "$label" = "as run" ]; then echo "  idle memory ratio $r: $(verdict "$r" 1.15)"; fi
}
memory "as run" X=1
memory "compositing on" WEBKIT_FORCE_COMPOSITING_MODE=1
