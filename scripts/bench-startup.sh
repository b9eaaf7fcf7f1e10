#!/usr/bin/env bash
# Start-up benchmark: the time from process start to the first painted frame and
# the resident memory after start-up, for the application and for a minimal Qt
# Widgets window built in the same tree, side by side in one run.
#
#   scripts/bench-startup.sh [runs]        (default 10; the first run of each is a
#                                           warm-up and is discarded)
#
# Environment: VELTO_BUILD_DIR (default build/bench-startup), VELTO_BENCH_SKIP_BUILD=1
# (use the existing build), VELTO_BENCH_HTTP_PORT / VELTO_BENCH_WS_PORT (the fake
# service's ports, default 8000 / 8001), VELTO_STARTUP_PROBE_SETTLE_MS (how long
# after the first frame the memory is read, default 1500), VELTO_BENCH_KEEP=1 (keep
# the per-run output directory, with each run's /proc/<pid>/smaps at the reading),
# VELTO_BENCH_MARKS=1 (also print the median time of
# each start-up mark, VELTO_STARTUP_PROBE=2, to see where the time goes),
# VELTO_BENCH_WRAP (a command the application runs under, e.g. a profiler;
# scripts/startup-order.sh uses it).
#
# Each run starts the program with VELTO_STARTUP_PROBE=1 in a fresh throw-away HOME
# and XDG directories, inside one private D-Bus session with an unlocked throw-away
# keyring (the credential store never prompts), under $DISPLAY or a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--inner" ]; then
  runs=${1:-10}
  if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 2 ]; then
    echo "usage: $0 [runs >= 2]" >&2
    exit 2
  fi
  http_port=${VELTO_BENCH_HTTP_PORT:-8000}
  ws_port=${VELTO_BENCH_WS_PORT:-8001}
  build=${VELTO_BUILD_DIR:-$root/build/bench-startup}

  if [ "${VELTO_BENCH_SKIP_BUILD:-0}" != 1 ]; then
    bash scripts/install-deps.sh
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velto-ccache}
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    # The configuration a user gets (the "shipped" preset: release, the native library
    # beside the program); the fake service lives with the tests.
    cmake --preset shipped -B "$build" -DVELTO_BUILD_BENCH=ON \
      -DVELTO_API_ORIGIN="http://127.0.0.1:$http_port" -DVELTO_WS_PORT="$ws_port" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target velto velto-minimal-window velto-fake-service velto_crypto_ffi
  fi
  for f in "$build/src/velto" "$build/bench/velto-minimal-window" "$build/tests/velto-fake-service"; do
    [ -x "$f" ] || { echo "missing $f (build first)" >&2; exit 1; }
  done

  work=$(mktemp -d "${TMPDIR:-/tmp}/velto-bench-startup.XXXXXX")
  mkdir -p "$work/keyring/run" && chmod 700 "$work/keyring/run"
  export BENCH_RUNS=$runs BENCH_BUILD=$build BENCH_WORK=$work BENCH_HTTP_PORT=$http_port BENCH_WS_PORT=$ws_port
  status=0
  # The keyring daemon and the session bus keep their state in the throw-away home.
  HOME="$work/keyring" XDG_DATA_HOME="$work/keyring/share" XDG_RUNTIME_DIR="$work/keyring/run" \
    dbus-run-session -- bash "$0" --inner || status=$?
  if [ "${VELTO_BENCH_KEEP:-0}" = 1 ]; then echo "Run output kept in $work"; else rm -rf "$work"; fi
  exit $status
fi

# --- inside the private D-Bus session ---------------------------------------------
runs=$BENCH_RUNS build=$BENCH_BUILD work=$BENCH_WORK
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if command -v gnome-keyring-daemon >/dev/null; then
  # A throw-away random password: an empty one creates no login keyring.
  head -c 24 /dev/urandom | base64 | tr -d '\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
fi

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for p in "$BENCH_HTTP_PORT" "$BENCH_WS_PORT"; do
  if port_open "$p"; then
    echo "port $p is already in use: stop what listens there or set VELTO_BENCH_HTTP_PORT/VELTO_BENCH_WS_PORT" >&2
    exit 1
  fi
done
"$build/tests/velto-fake-service" --http-port "$BENCH_HTTP_PORT" --ws-port "$BENCH_WS_PORT" >"$work/fake.log" 2>&1 &
fake=$!
pids+=($fake)
for _ in $(seq 100); do port_open "$BENCH_HTTP_PORT" && break; sleep 0.05; done
port_open "$BENCH_HTTP_PORT" || { echo "the fake service did not start:" >&2; cat "$work/fake.log" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
fi
unset QT_QPA_PLATFORM VELTO_CRYPTO_LIB_DIR
probe_level=1
[ "${VELTO_BENCH_MARKS:-0}" = 1 ] && probe_level=2

# One run: a fresh home, the time just before exec, the probe's lines. Prints
# "<ms to first frame> <rss KiB>".
run_one() {
  local prog=$1 dir=$2 wrap=${3:-} limit=60
  [ -n "$wrap" ] && limit=300 # a profiler slows the program many times over
  mkdir -p "$dir/home/.config" "$dir/home/.local/share" "$dir/home/.cache" "$dir/home/run"
  chmod 700 "$dir/home/run"
  (
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
    export XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/home/run"
    export VELTO_STARTUP_PROBE=$probe_level VELTO_STARTUP_PROBE_SMAPS="$dir/smaps"
    cd "$dir"
    # Microseconds without forking a date process; the exec follows at once.
    t0=${EPOCHREALTIME//[!0-9]/}
    echo "${t0}000" >"$dir/t0"
    # shellcheck disable=SC2086 # the wrapper is a command line
    exec timeout -k 5 "$limit" $wrap "$prog" >"$dir/out" 2>"$dir/err"
  ) || true
  local t0 frame rss
  t0=$(cat "$dir/t0")
  frame=$(awk '$1=="startup-probe" && $2=="frame" {print $3; exit}' "$dir/out")
  rss=$(awk '$1=="startup-probe" && $2=="rss-kib" {print $3; exit}' "$dir/out")
  if [ -z "$frame" ] || [ -z "$rss" ]; then
    echo "no probe output from $prog (see $dir/err):" >&2
    tail -n 20 "$dir/err" >&2
    return 1
  fi
  awk -v a="$t0" '$1=="startup-probe" && $2=="mark" {printf "%s %.1f\n", $3, ($4 - a) / 1e6}' "$dir/out" >"$dir/marks"
  awk -v a="$t0" -v b="$frame" -v r="$rss" 'BEGIN {printf "%.1f %d\n", (b - a) / 1e6, r}'
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

app="$build/src/velto"
minimal="$build/bench/velto-minimal-window"
: >"$work/app.txt"
: >"$work/minimal.txt"
: >"$work/app-marks.txt"
: >"$work/minimal-marks.txt"
echo "Start-up benchmark: $runs runs of each (the first is a warm-up), alternating, display $DISPLAY"
printf '%5s  %14s %10s  %14s %10s\n' run "velto ms" "KiB" "minimal ms" "KiB"
for i in $(seq 1 "$runs"); do
  a=$(run_one "$app" "$work/run$i-app" "${VELTO_BENCH_WRAP:-}")
  m=$(run_one "$minimal" "$work/run$i-minimal")
  note=""
  if [ "$i" -eq 1 ]; then
    note="  (warm-up, discarded)"
  else
    echo "$a" >>"$work/app.txt"
    echo "$m" >>"$work/minimal.txt"
    cat "$work/run$i-app/marks" >>"$work/app-marks.txt"
    cat "$work/run$i-minimal/marks" >>"$work/minimal-marks.txt"
  fi
  printf '%5s  %14s %10s  %14s %10s%s\n' "$i" ${a% *} ${a#* } ${m% *} ${m#* } "$note"
done

if ! kill -0 "$fake" 2>/dev/null; then
  echo "warning: the fake service stopped during the runs; the application's requests after the first frame failed" >&2
fi

app_ms=$(awk '{print $1}' "$work/app.txt" | median)
min_ms=$(awk '{print $1}' "$work/minimal.txt" | median)
app_kib=$(awk '{print $2}' "$work/app.txt" | median)
min_kib=$(awk '{print $2}' "$work/minimal.txt" | median)

echo
echo "Medians of $((runs - 1)) runs:"
awk -v am="$app_ms" -v mm="$min_ms" -v ak="$app_kib" -v mk="$min_kib" 'BEGIN {
  tr = am / mm; mr = ak / mk
  printf "%-26s %12s %12s %8s  %s\n", "", "velto", "minimal", "ratio", "aim"
  printf "%-26s %12.1f %12.1f %8.2f  <= 1.25 %s\n", "first frame (ms)", am, mm, tr, tr <= 1.25 ? "met" : "NOT MET"
  printf "%-26s %12.1f %12.1f %8.2f  <= 1.5  %s\n", "resident memory (MiB)", ak / 1024, mk / 1024, mr, mr <= 1.5 ? "met" : "NOT MET"
}'

if [ "$probe_level" = 2 ]; then
  for which in app minimal; do
    echo
    echo "Median ms from exec to each mark ($which):"
    for label in $(awk '!seen[$1]++ {print $1}' "$work/$which-marks.txt"); do
      printf '  %-20s %8s\n' "$label" "$(awk -v l="$label" '$1==l {print $2}' "$work/$which-marks.txt" | median)"
    done
  done
fi
