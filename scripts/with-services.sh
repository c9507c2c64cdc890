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
#
# VELTO_TEST_SOUND_SERVER is a command that acts on the sound server PULSE_SERVER names (PulseAudio's
# or PipeWire's pulse server), for tests that take it away in the middle of a capture:
#   "$VELTO_TEST_SOUND_SERVER" stop    ends the server (its clients lose their connection)
#   "$VELTO_TEST_SOUND_SERVER" start   starts it again on the same socket, with the same devices
#   "$VELTO_TEST_SOUND_SERVER" pid     prints the running server's process id
# The VELTO_TEST_*_PID variables name the first processes; after a restart only `pid` is current.
set -uo pipefail

wait_for() { # wait_for SECONDS CMD…
  local t=$1; shift
  for _ in $(seq $((t * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "with-services: timed out waiting for: $*" >&2
  return 1
}

# The outputs of both sound servers: "spk" (default), "micsink" whose monitor feeds the "FakeMic"
# source (default).
devices='load-module module-null-sink sink_name=spk sink_properties=device.description=Speakers
load-module module-null-sink sink_name=micsink sink_properties=device.description=MicFeed
load-module module-remap-source source_name=mic master=micsink.monitor source_properties=device.description=FakeMic
set-default-sink spk
set-default-source mic'

# Each sound server runs in a session of its own, so a test that restarts it does not own it; its
# current process id is kept in $rt/NAME.pid.
start_pulseaudio() {
  setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit --log-target=stderr \
    -F "$rt/pulse.pa" </dev/null >>"$rt/pulse.log" 2>&1 &
  echo $! >"$rt/pulseaudio.pid"
  wait_for 10 env PULSE_SERVER="unix:$rt/run/pulse.sock" pactl info || { cat "$rt/pulse.log" >&2; return 1; }
}
start_pipewire_pulse() {
  env -u PULSE_SERVER XDG_RUNTIME_DIR="$rt/pw" PIPEWIRE_RUNTIME_DIR="$rt/pw" \
    setsid pipewire-pulse </dev/null >>"$rt/pipewire-pulse.log" 2>&1 &
  echo $! >"$rt/pipewire-pulse.pid"
  local server="unix:$rt/pw/pulse/native"
  wait_for 10 env PULSE_SERVER="$server" pactl info || { cat "$rt/pipewire-pulse.log" >&2; return 1; }
  # Its outputs are modules of its own: they go with it and come back with it.
  while read -r cmd args; do
    env PULSE_SERVER="$server" pactl "$cmd" $args >/dev/null || return 1
  done <<<"$devices"
}
stop_pid_file() { # stop_pid_file FILE: SIGTERM, then SIGKILL after 5 s
  local p
  p=$(cat "$1" 2>/dev/null) || return 0
  [ -n "$p" ] || return 0
  kill "$p" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$p" 2>/dev/null
  : >"$1"
}

if [ "${1:-}" = "--sound-server" ]; then
  rt=${VELTO_TEST_RUNTIME:?run under scripts/with-services.sh}
  if [ "${PULSE_SERVER:-}" = "${VELTO_TEST_PIPEWIRE_SERVER:-}" ]; then name=pipewire-pulse; else name=pulseaudio; fi
  case "${2:-}" in
    stop) stop_pid_file "$rt/$name.pid" ;;
    start)
      if [ -s "$rt/$name.pid" ] && kill -0 "$(cat "$rt/$name.pid")" 2>/dev/null; then exit 0; fi
      if [ $name = pulseaudio ]; then start_pulseaudio; else start_pipewire_pulse; fi
      ;;
    pid) cat "$rt/$name.pid" ;;
    *) echo "usage: $0 --sound-server stop|start|pid" >&2; exit 2 ;;
  esac
  exit
fi

rt=$(mktemp -d /tmp/velto-services.XXXXXX)
pids=()
stop_services() {
  stop_pid_file "$rt/pipewire-pulse.pid"
  stop_pid_file "$rt/pulseaudio.pid"
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$rt"
}
trap stop_services EXIT
trap 'exit 130' INT TERM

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

# PulseAudio.
cat >"$rt/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$rt/run/pulse.sock auth-anonymous=1
$devices
PA
start_pulseaudio || exit 1
export VELTO_TEST_PULSE_PID=$(cat "$rt/pulseaudio.pid")
export PULSE_SERVER="unix:$rt/run/pulse.sock"

# PipeWire with its pulse server, in a runtime directory of its own, with the same devices.
mkdir -p "$rt/pw"
chmod 700 "$rt/pw"
pw_env=(env -u PULSE_SERVER XDG_RUNTIME_DIR="$rt/pw" PIPEWIRE_RUNTIME_DIR="$rt/pw")
"${pw_env[@]}" pipewire >"$rt/pipewire.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$rt/pw/pipewire-0" || { cat "$rt/pipewire.log" >&2; exit 1; }
"${pw_env[@]}" wireplumber >"$rt/wireplumber.log" 2>&1 &
pids+=($!)
export VELTO_TEST_PIPEWIRE_SERVER="unix:$rt/pw/pulse/native"
start_pipewire_pulse || exit 1
export VELTO_TEST_PIPEWIRE_PULSE_PID=$(cat "$rt/pipewire-pulse.pid")

# The restart command, for C++ tests and the whole-program cases alike.
printf '#!/usr/bin/env bash\nexec %q --sound-server "$@"\n' "$(realpath "$0")" >"$rt/sound-server"
chmod +x "$rt/sound-server"
export VELTO_TEST_SOUND_SERVER="$rt/sound-server"

"$@"
