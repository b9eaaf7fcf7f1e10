#!/usr/bin/env bash
# Runs every test executable of a build once more, each suite in a single process
# with its tests in a shuffled order. CTest gives each test case a process of its
# own, which hides a test that leaves state behind (a process-wide counter, a
# registered handler, a singleton's cache) for the next one: here the next one
# sees it. The order comes from a fixed seed, printed, so a failure can be run again
# as it happened:
#   build/ci/tests/<suite>_tests --gtest_shuffle --gtest_random_seed=<seed>
# Usage: whole_suites.sh BUILD_DIR [JOBS]   (VELTO_TEST_SEED names another seed)
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
# One fixed order unless VELTO_TEST_SEED names another (GoogleTest takes 1 to 99999).
VELTO_TEST_SEED=${VELTO_TEST_SEED:-73338}
export VELTO_TEST_SEED
logs=$(mktemp -d)
export logs

# A suite that fails runs once more in the same order: what one test leaves for the
# next fails again the same way, while a test that only ran late on a loaded machine
# does not. Only a failure that repeats fails the run; the first one is printed too.
run_suite() {
  local exe=$1 name
  name=$(basename "$exe")
  local started=$SECONDS
  if timeout 1200 "$exe" --gtest_shuffle --gtest_random_seed="$VELTO_TEST_SEED" --gtest_brief=1 \
    >"$logs/$name.log" 2>&1; then
    echo "$name: passed in $((SECONDS - started)) s"
  elif timeout 1200 "$exe" --gtest_shuffle --gtest_random_seed="$VELTO_TEST_SEED" --gtest_brief=1 \
    >"$logs/$name.again.log" 2>&1; then
    echo "$name: passed in $((SECONDS - started)) s, the second time; the first run's failures:"
    grep -E '^\[  FAILED  \]' "$logs/$name.log" | sort -u
  else
    echo "$name: FAILED twice in the same order in $((SECONDS - started)) s"
    touch "$logs/$name.failed"
  fi
}
export -f run_suite

echo "whole suites: each in one process, shuffled with seed $VELTO_TEST_SEED"
# The largest suites first, so that the last to finish is not a large one started late.
find "$build/tests" -maxdepth 1 -name '*_tests' -type f -executable -printf '%s %p\n' | sort -rn | cut -d' ' -f2 |
  xargs -P "$jobs" -I{} bash -c 'run_suite {}'

failed=0
for f in "$logs"/*.failed; do
  [[ -e $f ]] || continue
  name=$(basename "$f" .failed)
  echo "---- $name (seed $VELTO_TEST_SEED): the failing tests and their output, the second time"
  cat "$logs/$name.again.log"
  failed=1
done
total=$(find "$build/tests" -maxdepth 1 -name '*_tests' -type f -executable | wc -l)
bad=$(find "$logs" -name '*.failed' | wc -l)
echo "whole suites (seed $VELTO_TEST_SEED): $((total - bad)) of $total suites passed in one process each"
rm -rf "$logs"
exit $failed
