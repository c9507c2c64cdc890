#!/usr/bin/env bash
# CPU share of a running capture session over 30 s on the private PulseAudio, with a tone playing into
# the fake microphone. Run by scripts/run-bench.sh under scripts/with-services.sh: $1 = the bench build.
set -uo pipefail
dir=${1:-build/bench}
tone="$VELTO_TEST_RUNTIME/bench-tone.wav"
sox -n -r 48000 -c 1 "$tone" synth 40 sine 1000 vol 0.5
paplay --device=micsink "$tone" &
player=$!
"$dir/bench/audio/audio_capture_cpu" "${VELTO_CAPTURE_CPU_SECONDS:-30}"
status=$?
kill "$player" 2>/dev/null
wait "$player" 2>/dev/null
exit $status
