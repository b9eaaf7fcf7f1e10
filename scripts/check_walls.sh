#!/usr/bin/env bash
# Refuses an #include that crosses a wall: a file under src/<area>/ may include
# only its own area and the areas that cmake/areas.txt lets it use (directly or
# through them); inside an area, ui/ stays off the native bridge and the area's
# root off the widgets. Usage: check_walls.sh [root]  (root defaults to the checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
table="$root/cmake/areas.txt"

declare -A deps
areas=()
while IFS= read -r line; do
  line=${line%%#*}
  [[ $line =~ ^([a-z_]+):(.*)$ ]] || continue
  a=${BASH_REMATCH[1]}
  areas+=("$a")
  deps[$a]=$(echo ${BASH_REMATCH[2]})
done <"$table"

# The closure of each area's uses.
declare -A allowed
for a in "${areas[@]}"; do
  seen=" $a "
  todo=(${deps[$a]})
  while ((${#todo[@]})); do
    d=${todo[0]}
    todo=("${todo[@]:1}")
    [[ $seen == *" $d "* ]] && continue
    if [[ -z ${deps[$d]+x} ]]; then
      echo "cmake/areas.txt: $a uses unknown area $d"
      exit 1
    fi
    seen+="$d "
    todo+=(${deps[$d]})
  done
  allowed[$a]=$seen
done

status=0
for a in "${areas[@]}"; do
  dir="$root/src/$a"
  [[ -d $dir ]] || continue
  while IFS=: read -r file lineno inc; do
    target=${inc#*\"}
    target=${target%%/*}
    [[ -n ${deps[$target]+x} ]] || continue # not an area (a generated or third-party header)
    if [[ ${allowed[$a]} != *" $target "* ]]; then
      echo "${file#$root/}:$lineno: area '$a' may not include '$target' (cmake/areas.txt)"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$dir" --include='*.h' --include='*.cpp' || true)
done
# Walls inside an area. Screens and widgets (src/<area>/ui/) reach the native
# library through the crypto area's services, never through its bridge; the
# services, records and stores at an area's root hold no widgets.
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"'
while IFS=: read -r file lineno _; do
  echo "${file#$root/}:$lineno: a screen or widget may not include the native bridge (crypto/bridge/)"
  status=1
done < <(find "$root"/src/*/ui -name '*.h' -o -name '*.cpp' 2>/dev/null | xargs -r grep -nE "${include_re}crypto/bridge/" || true)
while IFS=: read -r file lineno _; do
  echo "${file#$root/}:$lineno: a file at an area's root may not include a widget (ui/widgets/)"
  status=1
done < <(find "$root"/src/*/ -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | xargs -r grep -nE "${include_re}ui/widgets/" || true)
# Areas on disk that the table does not know would link nothing and be checked by nothing.
for d in "$root"/src/*/; do
  n=$(basename "$d")
  if [[ -z ${deps[$n]+x} ]]; then
    echo "src/$n: an area that cmake/areas.txt does not name"
    status=1
  fi
done
exit $status
