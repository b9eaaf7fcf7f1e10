#!/usr/bin/env bash
# Lists the program's functions that run from its start to the start-up probe's
# reading, for the link to place together (bench/startup/startup_functions.txt; see
# "Start-up" in docs/benchmarks.md). Builds the shipped configuration without the
# order (valgrind reads no symbols outside .text) in build/startup-order, runs the
# start-up benchmark's harness with the application under callgrind, and keeps the
# functions of the program's own file that ran, by their symbol names.
#
#   scripts/startup-order.sh            (writes bench/startup/startup_functions.txt)
#
# Environment: VELTO_BUILD_DIR (default build/startup-order), VELTO_BENCH_SKIP_BUILD=1
# (use the existing build, configured with -DVELTO_STARTUP_ORDER=OFF), and the ports
# of scripts/bench-startup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
build=${VELTO_BUILD_DIR:-$PWD/build/startup-order}
http_port=${VELTO_BENCH_HTTP_PORT:-8000}
ws_port=${VELTO_BENCH_WS_PORT:-8001}
if [ "${VELTO_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velto-ccache}
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  cmake --preset shipped -B "$build" -DVELTO_BUILD_BENCH=ON -DVELTO_STARTUP_ORDER=OFF \
    -DVELTO_API_ORIGIN="http://127.0.0.1:$http_port" -DVELTO_WS_PORT="$ws_port" >/dev/null
  cmake --build "$build" -j "${VELTO_BUILD_JOBS:-3}" --target velto velto-minimal-window velto-fake-service velto_crypto_ffi
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/velto-startup-order.XXXXXX")
trap 'rm -rf "$out"' EXIT
# Two runs: the first is the harness's warm-up; both profiles count. Under callgrind
# the program runs tens of times slower, so the reading waits until it has done what
# it does unhindered in the benchmark's 1.5 s (the welcome screen asks the service for
# a link code and draws it): a function missed here lands with the rest of the code
# and makes the kernel map its whole 64 KiB block.
VELTO_BUILD_DIR="$build" VELTO_BENCH_SKIP_BUILD=1 VELTO_STARTUP_PROBE_SETTLE_MS=${VELTO_STARTUP_PROBE_SETTLE_MS:-20000} \
  VELTO_BENCH_WRAP="valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.%p" \
  bash scripts/bench-startup.sh 2 >/dev/null
python3 scripts/startup_order.py "$build/src/velto" "$out"/callgrind.* >"$out/list"
if [ "$(wc -l <"$out/list")" -lt 100 ]; then
  echo "only $(wc -l <"$out/list") functions found: is $build built with -DVELTO_STARTUP_ORDER=OFF?" >&2
  exit 1
fi
cp "$out/list" bench/startup/startup_functions.txt
echo "$(wc -l <bench/startup/startup_functions.txt) functions in bench/startup/startup_functions.txt"
