#!/usr/bin/env bash
# Refuses a coroutine lambda invoked on the spot as a statement of its own
# (`[..](..) -> QCoro::Task<..> { .. }(..);`): nobody holds the task, so a failure
# outside its try blocks is dropped without a word. Start it through `detach(...)`
# (foundation/task_helper.h), which reports what escapes; `detach` itself is the one
# place the bare form is built. Usage: check_coroutines.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
files=$(find src -name '*.cpp' -o -name '*.h' | grep -vx 'src/foundation/task_helper.cpp' | sort || true)
[[ -z $files ]] && exit 0
# shellcheck disable=SC2086
perl -e '
use strict; use warnings;
my $status = 0;
for my $file (@ARGV) {
  open my $fh, "<", $file or die "$file: $!";
  local $/; my $src = <$fh>; close $fh;
  # Comments and literals are blanked out, keeping offsets and lines.
  my $code = $src;
  $code =~ s{(//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\2"|"(?:\\.|[^"\\\n])*"|'"'"'(?:\\.|[^'"'"'\\\n])*'"'"')}{ (my $m = $1) =~ s/[^\n]/ /g; $m }gse;
  my $n = length($code);
  while ($code =~ /->\s*QCoro::Task\s*</g) {
    my $arrow = $-[0];
    my $p = pos($code);
    my $depth = 1;
    while ($p < $n && $depth) { my $c = substr($code, $p++, 1); $depth++ if $c eq "<"; $depth-- if $c eq ">"; }
    $p++ while $p < $n && substr($code, $p, 1) =~ /\s/;
    next unless $p < $n && substr($code, $p, 1) eq "{";
    $depth = 0;
    do { my $c = substr($code, $p++, 1); $depth++ if $c eq "{"; $depth-- if $c eq "}"; } while ($p < $n && $depth);
    $p++ while $p < $n && substr($code, $p, 1) =~ /\s/;
    # Only a body followed at once by its call is invoked on the spot.
    next unless $p < $n && substr($code, $p, 1) eq "(";
    # Back over the parameters and specifiers to the capture list.
    my $q = $arrow - 1;
    $q-- while $q >= 0 && substr($code, $q, 1) =~ /[\s\w]/;
    if ($q >= 0 && substr($code, $q, 1) eq ")") {
      $depth = 0;
      do { my $c = substr($code, $q--, 1); $depth++ if $c eq ")"; $depth-- if $c eq "("; } while ($q >= 0 && $depth);
      $q-- while $q >= 0 && substr($code, $q, 1) =~ /\s/;
    }
    next unless $q >= 0 && substr($code, $q, 1) eq "]";
    $depth = 0;
    do { my $c = substr($code, $q--, 1); $depth++ if $c eq "]"; $depth-- if $c eq "["; } while ($q >= 0 && $depth);
    my $start = $q + 1;
    $q-- while $q >= 0 && substr($code, $q, 1) =~ /\s/;
    # Returned, awaited or passed on, the task has a holder; at the start of a
    # statement it has none.
    next unless $q < 0 || substr($code, 0, $q + 1) =~ /(?:[;{})]|(?<!:):|\belse)\z/;
    my $line = 1 + (substr($src, 0, $start) =~ tr/\n//);
    print "$file:$line: a coroutine lambda started bare drops its failures; start it with detach(...)\n";
    $status = 1;
  }
}
exit $status;
' $files
