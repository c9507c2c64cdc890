#!/usr/bin/env bash
# Fuzzes the sign-in receiver's request parser with libFuzzer under ASan and UBSan for five minutes
# (VELTO_FUZZ_SECONDS overrides). Usage: bench/signin-fuzz.sh BUILD_DIR. Fails on any crash or report.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
seconds=${VELTO_FUZZ_SECONDS:-300}
out="$build/fuzz/signin"
mkdir -p "$out/corpus"

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc bench/signin/request_fuzz.cpp src/signin/callback_request.cpp -o "$out/signin_request_fuzz"

state=Zq3-_k9vW2xYb7TnLp0sRfGhJuE4cA1d
seed() { printf '%b' "$2" > "$out/corpus/seed-$1"; }
seed code "GET /callback?state=$state&code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
seed error "GET /callback?state=$state&code=abc&error=access_denied HTTP/1.1\r\n\r\n"
seed escaped "GET /callback?st%61te=$state&code=a+b%2F%zz HTTP/1.1\n\n"
seed favicon "GET /favicon.ico HTTP/1.1\r\n\r\n"
seed post "POST /callback?state=$state&code=x HTTP/1.1\r\n\r\n"

# -max_len covers the head limit with one chunk to spare.
set +e
"$out/signin_request_fuzz" -max_total_time="$seconds" -max_len=9216 -timeout=10 -rss_limit_mb=2048 \
  -dict=bench/signin/request.dict -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" >"$out/fuzz.log" 2>&1
status=$?
set -e
if [ "$status" -ne 0 ]; then
  tail -n 60 "$out/fuzz.log" >&2
  echo "signin request fuzzing: FAILED (exit $status); log and artifacts in $out" >&2
  exit "$status"
fi
grep -E '^(Done|stat::)' "$out/fuzz.log" || true
echo "signin request fuzzing: ${seconds}s without a crash or sanitizer report"
