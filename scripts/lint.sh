#!/usr/bin/env bash
# Source checks that the compiler cannot make.
#
# QCoro's task promise takes `co_return x;` for a non-const lvalue `x` through a
# forwarding overload that moves from it: `co_return m_value;` would hollow out the
# member. Members, dereferences and field accesses must be returned as a copy
# (`std::as_const(...)`, `T(...)`) or from a local.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(grep -rnE 'co_return[[:space:]]+(\*|m_[A-Za-z0-9_]*[[:space:]]*;|[A-Za-z_][A-Za-z0-9_]*(->|\.)[A-Za-z_][A-Za-z0-9_.>-]*[[:space:]]*;|self->|this->)' \
        src tests --include='*.cpp' --include='*.h' | grep -v 'as_const' || true)
if [ -n "$bad" ]; then
  echo "co_return of a member, field or dereference moves from it (QCoro); return std::as_const(...) or a copy:"
  echo "$bad"
  exit 1
fi

# Dependency walls between the areas (cmake/areas.txt), and the checker's own test.
bash scripts/check_walls.sh
bash scripts/check_walls_test.sh >/dev/null
# Every area's front door in the composition root's list; providers declared there only.
bash scripts/check_modules.sh
bash scripts/check_modules_test.sh >/dev/null
# Coroutines are started through detach, which reports what escapes them, never bare.
bash scripts/check_coroutines.sh
bash scripts/check_coroutines_test.sh >/dev/null

# One formatting (.clang-format; native/ has its own).
if command -v clang-format >/dev/null; then
  unformatted=$(git ls-files '*.h' '*.c' '*.cpp' | xargs clang-format --dry-run 2>&1 | grep -oE '^[^:]+\.(h|c|cpp)' | sort -u || true)
  if [ -n "$unformatted" ]; then
    echo "not formatted (run clang-format -i on them):"
    echo "$unformatted"
    exit 1
  fi
else
  echo "lint: clang-format missing"
  exit 1
fi
# clang-tidy over the C++ files this change touches (bug-prone patterns, needless
# copies, the house's names).
bash scripts/tidy_changed.sh
echo "lint: ok"
