#!/usr/bin/env bash
# The module check refuses a front door missing from the list, a list out of
# order, and providers declared outside a front door; it accepts the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/check_modules.sh" >/dev/null || { echo "check_modules_test: the tree was refused"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/cmake" "$tmp/src/app" "$tmp/src/core" "$tmp/src/rooms"
printf 'core: foundation\nrooms: foundation core\napp: foundation core rooms\n' >"$tmp/cmake/areas.txt"
touch "$tmp/src/core/core_module.cpp" "$tmp/src/rooms/rooms_module.cpp" "$tmp/src/app/app_module.cpp"
refused() { # what
  if bash "$here/check_modules.sh" "$tmp" >/dev/null; then
    echo "check_modules_test: $1 passed"
    exit 1
  fi
}
printf '        coreModule(),\n        roomsModule(),\n        appModule(),\n' >"$tmp/src/app/composition_root.cpp"
bash "$here/check_modules.sh" "$tmp" >/dev/null || { echo "check_modules_test: a right list was refused"; exit 1; }
printf '        coreModule(),\n        appModule(),\n' >"$tmp/src/app/composition_root.cpp"
refused "a module missing from the list"
printf '        coreModule(),\n        appModule(),\n        roomsModule(),\n' >"$tmp/src/app/composition_root.cpp"
refused "a list out of order"
printf '        coreModule(),\n        roomsModule(),\n        appModule(),\n' >"$tmp/src/app/composition_root.cpp"
printf 'void f(AppContainer &c) { VELTO_DECLARE_PROVIDER(c, roomEventsProvider); }\n' >"$tmp/src/rooms/room_events.cpp"
refused "a provider declared in an events file"
echo "check_modules_test: ok"
