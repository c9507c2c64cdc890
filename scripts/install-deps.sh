#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages, then the web half's npm packages.
# Safe to run again; it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang lld
  # native libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev
  libsecret-1-dev libpulse-dev libxcb1-dev libxcb-xtest0-dev libxcb-shm0-dev libxcb-randr0-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev libpng-dev libdeflate-dev libbrotli-dev nlohmann-json3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # test services and tools
  xvfb xauth openbox x11-utils xdotool dbus dbus-x11 gnome-keyring libsecret-tools
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber sox espeak-ng webkit2gtk-driver chromium minisign brotli curl
  imagemagick openssl procps psmisc python3 lame desktop-file-utils libglib2.0-bin
  # runtime: read-aloud and the interviewer's system voice speak through WebKitGTK's Flite voices; the
  # interviewer's natural voice (MP3) and the camera preview play through its GStreamer, to PulseAudio
  libflite1 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # (npm comes with the machine's Node.js)
  nodejs
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The web half: installs exactly the lock file, once per lock change.
if [ ! -f web/node_modules/.installed-lock ] || ! cmp -s web/package-lock.json web/node_modules/.installed-lock; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  cp web/package-lock.json web/node_modules/.installed-lock
fi
if [ -f test/fake-backend/package-lock.json ] && { [ ! -f test/fake-backend/node_modules/.installed-lock ] || ! cmp -s test/fake-backend/package-lock.json test/fake-backend/node_modules/.installed-lock; }; then
  (cd test/fake-backend && npm ci --no-audit --no-fund --loglevel=error)
  cp test/fake-backend/package-lock.json test/fake-backend/node_modules/.installed-lock
fi
