#!/usr/bin/env bash
# Runs a command with the test services up: Xvfb (with openbox), a private PulseAudio with a null output
# and a fake microphone, the same outputs on a private PipeWire (with pipewire-pulse and wireplumber),
# and a session bus with an unlocked gnome-keyring. Each service gets private sockets under one
# temporary directory; all are stopped by process id when the command ends.
#
#   scripts/with-services.sh CMD [ARGS…]     exit status is CMD's
#
# Exported to CMD: DISPLAY, PULSE_SERVER, DBUS_SESSION_BUS_ADDRESS, VELTO_TEST_RUNTIME (the directory),
# VELTO_TEST_PULSE_PID, VELTO_TEST_XVFB_PID; VELTO_TEST_PIPEWIRE_SERVER and VELTO_TEST_PIPEWIRE_PULSE_PID,
# the PipeWire pulse server's address and process (PULSE_SERVER stays PulseAudio's); HOME and the XDG
# directories point into the directory.
set -uo pipefail

rt=$(mktemp -d /tmp/velto-services.XXXXXX)
pids=()
stop_services() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$rt"
}
trap stop_services EXIT
trap 'exit 130' INT TERM

wait_for() { # wait_for SECONDS CMD…
  local t=$1; shift
  for _ in $(seq $((t * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "with-services: timed out waiting for: $*" >&2
  return 1
}

mkdir -p "$rt"/{home,config,data,cache,run}
chmod 700 "$rt/run"
export HOME="$rt/home" XDG_CONFIG_HOME="$rt/config" XDG_DATA_HOME="$rt/data" XDG_CACHE_HOME="$rt/cache"
export XDG_RUNTIME_DIR="$rt/run" VELTO_TEST_RUNTIME="$rt"
unset WAYLAND_DISPLAY

# X server on a free display, with a window manager.
exec 5>"$rt/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp +extension XTEST >"$rt/xvfb.log" 2>&1 &
pids+=($!)
export VELTO_TEST_XVFB_PID=$!
wait_for 10 test -s "$rt/display" || exit 1
exec 5>&-
export DISPLAY=":$(head -n1 "$rt/display")"
wait_for 10 xdpyinfo || exit 1
openbox --sm-disable >"$rt/openbox.log" 2>&1 &
pids+=($!)

# Session bus and keyring.
dbus-daemon --session --fork --nopidfile --address="unix:path=$rt/run/bus" --print-pid=1 >"$rt/dbus.pid"
pids+=($(cat "$rt/dbus.pid"))
export DBUS_SESSION_BUS_ADDRESS="unix:path=$rt/run/bus"
printf 'velto-test' | gnome-keyring-daemon --unlock --components=secrets --foreground >"$rt/keyring.log" 2>&1 &
pids+=($!)
wait_for 10 gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.DBus.Peer.Ping || exit 1

# PulseAudio: output "spk" (default), "micsink" whose monitor feeds the "FakeMic" source (default).
devices='load-module module-null-sink sink_name=spk sink_properties=device.description=Speakers
load-module module-null-sink sink_name=micsink sink_properties=device.description=MicFeed
load-module module-remap-source source_name=mic master=micsink.monitor source_properties=device.description=FakeMic
set-default-sink spk
set-default-source mic'
cat >"$rt/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$rt/run/pulse.sock auth-anonymous=1
$devices
PA
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit --log-target=stderr \
  -F "$rt/pulse.pa" >"$rt/pulse.log" 2>&1 &
pids+=($!)
export VELTO_TEST_PULSE_PID=$!
export PULSE_SERVER="unix:$rt/run/pulse.sock"
wait_for 10 pactl info || { cat "$rt/pulse.log" >&2; exit 1; }

# PipeWire with its pulse server, in a runtime directory of its own, with the same devices.
mkdir -p "$rt/pw"
chmod 700 "$rt/pw"
pw_env=(env -u PULSE_SERVER XDG_RUNTIME_DIR="$rt/pw" PIPEWIRE_RUNTIME_DIR="$rt/pw")
"${pw_env[@]}" pipewire >"$rt/pipewire.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$rt/pw/pipewire-0" || { cat "$rt/pipewire.log" >&2; exit 1; }
"${pw_env[@]}" wireplumber >"$rt/wireplumber.log" 2>&1 &
pids+=($!)
"${pw_env[@]}" pipewire-pulse >"$rt/pipewire-pulse.log" 2>&1 &
pids+=($!)
export VELTO_TEST_PIPEWIRE_PULSE_PID=$!
export VELTO_TEST_PIPEWIRE_SERVER="unix:$rt/pw/pulse/native"
wait_for 10 env PULSE_SERVER="$VELTO_TEST_PIPEWIRE_SERVER" pactl info || { cat "$rt/pipewire-pulse.log" >&2; exit 1; }
while read -r cmd args; do
  env PULSE_SERVER="$VELTO_TEST_PIPEWIRE_SERVER" pactl "$cmd" $args >/dev/null || exit 1
done <<<"$devices"

"$@"
