#!/usr/bin/env bash
# Every area's front door (src/<area>/<area>_module.cpp) is in the composition
# root's list, once, in the order of cmake/areas.txt; and providers are declared in
# front doors only, so a forgotten line cannot leave an area's providers unchecked
# or its screens unregistered. Usage: check_modules.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
table="$root/cmake/areas.txt"
list="$root/src/app/composition_root.cpp"

expected=()
while IFS= read -r line; do
  [[ $line =~ ^([a-z_]+): ]] || continue
  a=${BASH_REMATCH[1]}
  [[ -f $root/src/$a/${a}_module.cpp ]] && expected+=("${a}Module")
done <"$table"
listed=($(grep -oE '^[[:space:]]*[a-z][A-Za-z]*Module\(\),' "$list" | tr -d ' (),' || true))

status=0
if [[ "${expected[*]}" != "${listed[*]}" ]]; then
  echo "src/app/composition_root.cpp: the module list must name every <area>_module.cpp once, in the order of cmake/areas.txt"
  echo "  expected: ${expected[*]}"
  echo "  listed:   ${listed[*]}"
  status=1
fi
while IFS= read -r file; do
  case $file in
  */foundation/foundation_providers.cpp | */*_module.cpp) ;;
  *)
    echo "${file#$root/}: declares providers outside its area's module file"
    status=1
    ;;
  esac
done < <(grep -rlE 'VELTO_DECLARE_PROVIDER\(' "$root/src" --include='*.cpp' || true)
exit $status
