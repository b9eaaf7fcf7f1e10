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

printf '#pragma once\n  #  include "core/auth_session.h"\n' >"$tmp/src/foundation/wrong_way.h"
if out=$(bash "$here/check_walls.sh" "$tmp"); then
  echo "check_walls_test: the planted wrong-way include passed"
  exit 1
fi
grep -q "src/foundation/wrong_way.h:2: area 'foundation' may not include 'core'" <<<"$out" ||
  { echo "check_walls_test: unexpected report: $out"; exit 1; }
rm "$tmp/src/foundation/wrong_way.h"

mkdir -p "$tmp/src/stray"
if bash "$here/check_walls.sh" "$tmp" >/dev/null; then
  echo "check_walls_test: an area missing from the table passed"
  exit 1
fi
echo "check_walls_test: ok"
