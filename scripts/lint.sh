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
echo "lint: ok"
