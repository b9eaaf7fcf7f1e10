#!/usr/bin/env bash
# Builds the program's code with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (the tests' own code is not instrumented: the "ci" preset). A
# sanitizer finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Each step says when it ended, counted from the start of the run.
ci_started=$(date +%s)
stamp() { echo "[ci] $1: $(($(date +%s) - ci_started)) s"; }
export ci_started
export -f stamp

bash scripts/install-deps.sh
bash scripts/lint.sh
stamp "dependencies and checks"

build=${VELTO_BUILD_DIR:-$root/build/ci}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velto-ccache}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths are hashed relative to the checkout (and the debug info's working directory
# is not hashed). Clang's precompiled headers record the folder they were made in,
# so the objects that use them serve the same folder again, not a fresh clone in
# another: there the cache saves only what compiles without them.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

# The "ci" preset (CMakePresets.json): debug with the sanitizers, every test.
cmake --preset ci -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"
stamp "sanitizer build"

# The configuration a user gets (the "shipped" preset: release, no sanitizers, the
# native library beside the program and nowhere else): what the optimiser changes
# and the sanitizers hide shows here. The suites that drive screens and the
# end-to-end tests run in it too. It compiles while the sanitizer build's tests run
# (they mostly wait on timers and sockets, and leave the cores to the compiler).
shipped=${VELTO_SHIPPED_BUILD_DIR:-$root/build/shipped}
shipped_suites=(app ui onboarding messaging conversation calls)
build_shipped() {
  # Only the program's own code is what a user gets: the tests and the fake service
  # compile unoptimised (a third less time), and each target in one unity batch.
  # Every benchmark is compiled here too (not run), so that none stops building unseen;
  # their own code compiles unoptimised like the tests'.
  # A failed step fails the function (it runs without `set -e`).
  cmake --preset shipped -B "$shipped" -DVELTO_OPTIMISE_TESTS=OFF -DVELTO_UNITY_BATCH_SIZE=0 -DVELTO_BUILD_BENCH=ON >/dev/null || return 1
  local suites
  read -ra suites <<<"$shipped_suite_list"
  cmake --build "$shipped" -j "$(nproc)" --target velto "${suites[@]/%/_tests}" velto_benchmarks || return 1

  # The installed layout runs: the program finds the native library and its modules beside itself.
  local installed
  installed=$(mktemp -d)
  cmake --install "$shipped" --prefix "$installed" >/dev/null
  (cd "$installed" && env -u VELTO_CRYPTO_LIB_DIR -u DBUS_SESSION_BUS_ADDRESS -u XDG_DATA_HOME QT_QPA_PLATFORM=offscreen \
    VELTO_STARTUP_PROBE=1 HOME="$installed" XDG_RUNTIME_DIR="$installed" timeout 60 "$installed/bin/velto" \
    >"$installed/run.log" 2>&1) || true
  if ! grep -q "native crypto library ready" "$installed/run.log"; then
    echo "the installed program did not load its native library:"
    cat "$installed/run.log"
    return 1
  fi
  # The media module is opened only when media first plays, the inference module only
  # when a model is there to load, the keychain module by the first use of the OS
  # credential store that goes through it: each must lie beside the program with
  # every library it needs found.
  local module
  for module in libvelto_media_gst.so libvelto_inference_armnn.so libvelto_keychain.so; do
    if [ ! -f "$installed/bin/$module" ] || ldd "$installed/bin/$module" | grep -q "not found"; then
      echo "the installed program has no loadable $module beside it:"
      ls -l "$installed/bin"
      [ -f "$installed/bin/$module" ] && ldd "$installed/bin/$module" | grep "not found"
      return 1
    fi
  done
  rm -rf "$installed"
  stamp "shipped build and installed layout"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The sanitizers symbolise their stacks (and match the leak suppressions) with the
# symboliser of their own LLVM version.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
export QT_QPA_PLATFORM=offscreen
# Waits in tests stretch on a loaded machine instead of failing (tests/support/run_task.h).
export VELTO_TEST_WAIT_SCALE=${VELTO_TEST_WAIT_SCALE:-3}
export VELTO_CRYPTO_LIB_DIR="$build/native"

# The credential-store tests talk to a real Secret Service: a private D-Bus
# session with gnome-keyring, unlocked with an empty password, for this run only.
run_tests() {
  set -uo pipefail
  if command -v gnome-keyring-daemon >/dev/null; then
    export VELTO_TEST_KEYRING=1
    # A throw-away random password: an empty one creates no login keyring.
    head -c 24 /dev/urandom | base64 | tr -d '\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  fi
  local failed=0
  # Most tests spend their time waiting on timers and loopback sockets, not on a
  # core: two suites per core finish sooner, and the stretched waits absorb the load.
  local jobs=$((2 * $(nproc)))
  # Each suite runs once, in one process with its tests shuffled
  # (scripts/whole_suites.sh): what a test leaves behind for the next shows, and no
  # case pays for a process of its own. A suite that fails runs again in the same
  # order; only a case that fails twice (or again alone) fails the run.
  local log
  log=$(mktemp)
  # The suites run in a process group of their own, so that a failed shipped build
  # stops them and everything they started.
  set -m
  (
    bash scripts/whole_suites.sh "$build" "$jobs" >"$log" 2>&1
    rc=$?
    stamp "sanitizer suites, each in one process"
    # The fuzz drivers run for a bounded time each over their corpora.
    ctest --test-dir "$build" --output-on-failure -L fuzz -j "$jobs" --timeout 600 >>"$log" 2>&1 || rc=1
    stamp "fuzz runs"
    exit $rc
  ) &
  local tests=$!
  set +m
  if ! build_shipped; then
    kill -- -"$tests" 2>/dev/null
    wait "$tests" 2>/dev/null
    return 1
  fi
  wait "$tests" || failed=1
  cat "$log"
  rm -f "$log"
  # The native library comes from beside the test programs here, whatever the environment says.
  local suite suites programs=()
  read -ra suites <<<"$shipped_suite_list"
  for suite in "${suites[@]}"; do programs+=("$shipped/tests/${suite}_tests"); done
  VELTO_CRYPTO_LIB_DIR="$shipped/native" bash scripts/whole_suites.sh "$shipped" "$jobs" "${programs[@]}" || failed=1
  stamp "shipped suites"
  return $failed
}
export -f run_tests build_shipped
export build shipped
# Arrays do not cross into the session's shell: the suites go as a word list.
export shipped_suite_list="${shipped_suites[*]}"
tmphome=$(mktemp -d)
mkdir -p "$tmphome/run" && chmod 700 "$tmphome/run"
HOME="$tmphome" XDG_DATA_HOME="$tmphome/share" XDG_RUNTIME_DIR="$tmphome/run" \
  dbus-run-session -- bash -c 'run_tests'
