#!/usr/bin/env bash
# Builds the application and starts it against the local fake service (REST on
# 127.0.0.1:8000, websocket on 127.0.0.1:8001). Without a display it runs under
# Xvfb and saves a screenshot of the first screen to build/app/screenshot.png.
# With a display, while an earlier run's fake service is up, it starts one more
# copy of the program against that fake, in a throw-away home of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

build=${VELTO_BUILD_DIR:-$root/build/app}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velto-ccache}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake --preset app -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target velto velto-fake-service velto_crypto_ffi

export VELTO_CRYPTO_LIB_DIR="$build/native"
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if port_open 8000 && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  # A fake service started by an earlier run.sh is already there: this run is another
  # copy of the program against it (a second device, or the other person), with a
  # throw-away home, session bus and keyring of its own, so that it shares no login
  # with the first.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
  export HOME="$scratch" XDG_DATA_HOME="$scratch/share" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
  export VELTO_BIN="$build/src/velto"
  dbus-run-session -- bash -c '
    if command -v gnome-keyring-daemon >/dev/null; then
      head -c 24 /dev/urandom | base64 | tr -d "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    fi
    "$VELTO_BIN"
  '
  exit 0
fi

"$build/tests/velto-fake-service" --http-port 8000 --ws-port 8001 &
fake=$!
trap 'kill $fake 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export DISPLAY=:97
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp &
  xvfb=$!
  trap 'kill $fake $xvfb 2>/dev/null || true' EXIT
  sleep 1
  # Nobody is logged in to a display here, so there is no keyring to unlock: the run
  # gets a throw-away home with its own session bus and a keyring unlocked by a
  # random password, instead of the keyring's prompt to create one.
  scratch=$(mktemp -d)
  mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
  export HOME="$scratch" XDG_DATA_HOME="$scratch/share" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
  export VELTO_BIN="$build/src/velto" VELTO_SHOT="$build/screenshot.png"
  dbus-run-session -- bash -c '
    if command -v gnome-keyring-daemon >/dev/null; then
      head -c 24 /dev/urandom | base64 | tr -d "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    fi
    "$VELTO_BIN" &
    app=$!
    sleep "${VELTO_SCREENSHOT_DELAY:-4}"
    import -display "$DISPLAY" -window root "$VELTO_SHOT"
    echo "Screenshot of the first screen: $VELTO_SHOT"
    if [ "${VELTO_KEEP_RUNNING:-0}" = 1 ]; then wait $app; else kill $app 2>/dev/null || true; fi
  '
  rm -rf "$scratch"
else
  "$build/src/velto"
fi
