#!/usr/bin/env bash
# Refuses `co_await` on a temporary awaiter built in place (`co_await Type{...}`,
# `co_await ns::Type<T>(...)`): GCC 12 destroys such a temporary twice, once at an
# address it never constructed, which in an optimised build leaves dangling
# connections and event filters behind. Name the awaiter first
# (`Type waiter{...}; co_await waiter;`); awaiting what a function returns is fine.
# Usage: check_awaiters.sh [root]  (root defaults to the checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
dirs=()
for d in src tests bench; do
  [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -eq 0 ] && exit 0
bad=$(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 -r perl -0777 -ne '
  while (/\bco_await\s+((?:[A-Za-z_]\w*::)*[A-Z]\w*(?:\s*<[^;{}()]*?>)?)\s*[({]/g) {
    my ($at, $type) = ($-[0], $1);
    my $lineStart = rindex($_, "\n", $at) + 1;
    next if substr($_, $lineStart, $at - $lineStart) =~ m{//};   # in a comment
    my $line = 1 + (substr($_, 0, $at) =~ tr/\n//);
    print "$ARGV:$line: co_await on a temporary $type\n";
  }')
if [ -n "$bad" ]; then
  echo "co_await on a temporary awaiter (GCC destroys it twice); name it first (Type waiter{...}; co_await waiter;):"
  echo "$bad"
  exit 1
fi
