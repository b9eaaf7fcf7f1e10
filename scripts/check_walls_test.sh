#!/usr/bin/env bash
# The wall check refuses a planted wrong-way include and accepts the right way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/cmake" "$tmp/src/foundation" "$tmp/src/core" "$tmp/src/crypto"
cp "$here/../cmake/areas.txt" "$tmp/cmake/areas.txt"
printf '#include "foundation/json.h"\n#include <QString>\n#include "build_config.h"\n' >"$tmp/src/core/right_way.h"
printf '#include "core/auth_session.h"\n#include "foundation/json.h"\n' >"$tmp/src/crypto/through_core.h"
bash "$here/check_walls.sh" "$tmp" >/dev/null || { echo "check_walls_test: a right-way include was refused"; exit 1; }

# refused <planted file> <its text> <what it plants> <the report expected>: the check
# refuses the planted file alone, with that report; the file goes again afterwards.
refused() {
  printf '%b' "$2" >"$tmp/$1"
  local out
  if out=$(bash "$here/check_walls.sh" "$tmp"); then
    echo "check_walls_test: $3 passed"
    exit 1
  fi
  grep -qF "$4" <<<"$out" || { echo "check_walls_test: unexpected report: $out"; exit 1; }
  rm "$tmp/$1"
}
refused src/foundation/wrong_way.h '#pragma once\n  #  include "core/auth_session.h"\n' \
  "the planted wrong-way include" "src/foundation/wrong_way.h:2: area 'foundation' may not include 'core'"

# Inside an area: no native bridge in ui/, no widget at an area's root.
mkdir -p "$tmp/src/onboarding/ui" "$tmp/src/conversation/ui"
printf '#include "crypto/crypto_providers.h"\n' >"$tmp/src/onboarding/ui/right_screen.cpp"
printf '#include "ui/connection_emblem_state.h"\n' >"$tmp/src/conversation/right_state.h"
printf '#include "ui/widgets/connection_emblem.h"\n' >"$tmp/src/conversation/ui/right_row.cpp"
bash "$here/check_walls.sh" "$tmp" >/dev/null || { echo "check_walls_test: a right include inside an area was refused"; exit 1; }
refused src/onboarding/ui/planted_screen.cpp '#include "crypto/bridge/native_api.h"\n' \
  "the planted bridge include in ui/" \
  "src/onboarding/ui/planted_screen.cpp:1: a screen or widget may not include the native bridge"
refused src/conversation/planted_state.h '#pragma once\n#include "ui/widgets/connection_emblem.h"\n' \
  "the planted widget include at an area's root" \
  "src/conversation/planted_state.h:2: a file at an area's root may not include a widget"

mkdir -p "$tmp/src/stray"
if bash "$here/check_walls.sh" "$tmp" >/dev/null; then
  echo "check_walls_test: an area missing from the table passed"
  exit 1
fi
echo "check_walls_test: ok"
