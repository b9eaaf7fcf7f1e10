#!/usr/bin/env bash
# Lists the program's functions that run from its start to the start-up probe's
# reading, for the link to place together (bench/startup/startup_functions.txt; see
# "Start-up benchmark" in the README). Runs the start-up benchmark's harness with the
# application under callgrind, then keeps the functions of the program's own file
# that ran, by their symbol names, in the order callgrind lists them.
#
#   scripts/startup-order.sh            (writes bench/startup/startup_functions.txt)
#
# Environment: as scripts/bench-startup.sh (VELTO_BUILD_DIR, VELTO_BENCH_SKIP_BUILD,
# the ports).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELTO_BUILD_DIR:-$PWD/build/bench-startup}
out=$(mktemp -d "${TMPDIR:-/tmp}/velto-startup-order.XXXXXX")
trap 'rm -rf "$out"' EXIT
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
# Two runs: the first is the harness's warm-up; both profiles count.
VELTO_BENCH_WRAP="valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.%p" \
  bash scripts/bench-startup.sh 2 >/dev/null
python3 scripts/startup_order.py "$build/src/velto" "$out"/callgrind.* >bench/startup/startup_functions.txt
echo "$(wc -l <bench/startup/startup_functions.txt) functions in bench/startup/startup_functions.txt"
