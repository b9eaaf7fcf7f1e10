#!/usr/bin/env bash
# Runs every test executable of a build, each suite in a single process with its
# tests in a shuffled order. A process per test case (what CTest gives) hides a test
# that leaves state behind (a process-wide counter, a registered handler, a
# singleton's cache) for the next one: here the next one sees it. It also spares
# each case the start of a process (the sanitizers' set-up, the libraries' loading),
# which on two cores is most of the suites' time. The order comes from a fixed seed,
# printed, so a failure can be run again as it happened:
#   build/ci/tests/<suite>_tests --gtest_shuffle --gtest_random_seed=<seed>
# Usage: whole_suites.sh BUILD_DIR [JOBS] [SUITE ...]   (VELTO_TEST_SEED names another seed;
# with no suites named, every suite of the build runs)
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
shift $(($# < 2 ? $# : 2))
# One fixed order unless VELTO_TEST_SEED names another (GoogleTest takes 1 to 99999).
VELTO_TEST_SEED=${VELTO_TEST_SEED:-73338}
export VELTO_TEST_SEED
logs=$(mktemp -d)
export logs

# The names of the cases a run's log reports failed, one a line.
failed_cases() { grep -oE '^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/.]+' "$1" | cut -c14- | sort -u; }
export -f failed_cases

# A suite that fails runs once more in the same order: what one test leaves for the
# next fails again the same way, while a test that only ran late on a loaded machine
# does not. A case that fails both times fails the run. Cases that failed only the
# second time run once more each in a process of their own (as a case that fails
# twice alone fails); a suite that dies twice (a sanitizer's report, a crash, its
# time out) fails. The first run's failures are printed either way.
run_suite() {
  local exe=$1 name
  name=$(basename "$exe")
  local started=$SECONDS first="$logs/$name.log" second="$logs/$name.again.log"
  local run=(timeout 1200 "$exe" --gtest_shuffle --gtest_random_seed="$VELTO_TEST_SEED" --gtest_brief=1)
  if "${run[@]}" >"$first" 2>&1; then
    echo "$name: passed in $((SECONDS - started)) s"
    return
  fi
  if "${run[@]}" >"$second" 2>&1; then
    echo "$name: passed in $((SECONDS - started)) s, the second time; the first run's failures:"
    failed_cases "$first" | sed 's/^/  /'
    [[ -n $(failed_cases "$first") ]] || tail -n 40 "$first"
    return
  fi
  local once twice
  once=$(failed_cases "$first")
  twice=$(failed_cases "$second")
  if [[ -z $twice ]]; then
    echo "$name: FAILED: the suite ended without finishing twice in $((SECONDS - started)) s"
    touch "$logs/$name.failed"
    return
  fi
  local both
  both=$(comm -12 <(echo "$once") <(echo "$twice"))
  if [[ -n $both ]]; then
    echo "$name: FAILED twice in the same order in $((SECONDS - started)) s:"
    echo "$both" | sed 's/^/  /'
    touch "$logs/$name.failed"
    return
  fi
  local case still=""
  for case in $twice; do
    timeout 600 "$exe" --gtest_filter="$case" >>"$logs/$name.alone.log" 2>&1 || still+="$case"$'\n'
  done
  if [[ -n $still ]]; then
    echo "$name: FAILED: alone in its process too:"
    echo -n "$still" | sed 's/^/  /'
    touch "$logs/$name.failed"
    cp "$logs/$name.alone.log" "$second"
    return
  fi
  echo "$name: passed in $((SECONDS - started)) s; different cases failed in the two runs and passed alone:"
  echo "$once"$'\n'"$twice" | sort -u | sed '/^$/d; s/^/  /'
}
export -f run_suite

echo "whole suites: each in one process, shuffled with seed $VELTO_TEST_SEED"
if (($# > 0)); then
  suites=("$@")
else
  # The test programs of the areas and of the native library.
  mapfile -t suites < <(find "$build/tests" "$build/native" -maxdepth 2 -name '*_tests' -type f -executable)
fi
# The largest suites first, so that the last to finish is not a large one started late.
for exe in "${suites[@]}"; do stat -c '%s %n' "$exe"; done | sort -rn | cut -d' ' -f2 |
  xargs -P "$jobs" -I{} bash -c 'run_suite {}'

failed=0
for f in "$logs"/*.failed; do
  [[ -e $f ]] || continue
  name=$(basename "$f" .failed)
  echo "---- $name (seed $VELTO_TEST_SEED): the failing run's output"
  cat "$logs/$name.again.log"
  failed=1
done
total=${#suites[@]}
bad=$(find "$logs" -name '*.failed' | wc -l)
echo "whole suites (seed $VELTO_TEST_SEED): $((total - bad)) of $total suites passed in one process each"
rm -rf "$logs"
exit $failed
