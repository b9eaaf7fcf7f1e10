#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bug-prone patterns, needless copies, the house's names)
# over the C++ files this change touches, as the "tooling" preset compiles them;
# a finding in a touched file fails. What counts as touched: everything since the
# merge base with main (committed or not), or on main itself since HEAD~1 (what CI
# checks). VELTO_TIDY_BASE names another base; VELTO_TIDY=0 skips the step.
# Usage: tidy_changed.sh   (from anywhere in the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[[ ${VELTO_TIDY:-1} == 0 ]] && { echo "tidy: skipped (VELTO_TIDY=0)"; exit 0; }

base=${VELTO_TIDY_BASE:-}
if [[ -z $base ]]; then
  for main in main origin/main; do
    if mb=$(git merge-base HEAD "$main" 2>/dev/null) && [[ $mb != $(git rev-parse HEAD) ]]; then
      base=$mb
      break
    fi
  done
fi
if [[ -z $base ]] && git rev-parse -q --verify HEAD~1 >/dev/null; then
  base=HEAD~1
fi
if [[ -z $base ]]; then
  echo "tidy: no earlier commit to compare with"
  exit 0
fi

cxx=('src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
since() { # what the files since $base are
  if [[ $base == HEAD~1 ]] && git rev-parse -q --verify HEAD^2 >/dev/null; then
    # A merge on main: what it changed against both sides (each side was checked
    # on its own branch), not the whole branch it brought in.
    git diff-tree --cc --name-only -r HEAD -- "${cxx[@]}" | tail -n +2
    git diff --name-only --diff-filter=ACMR HEAD -- "${cxx[@]}"
  else
    git diff --name-only --diff-filter=ACMR "$base" -- "${cxx[@]}"
  fi
  git ls-files --others --exclude-standard -- "${cxx[@]}"
}
mapfile -t touched < <(since | grep -v '^$' | sort -u | while read -r f; do [[ -f $f ]] && echo "$f"; done)
if ((${#touched[@]} == 0)); then
  echo "tidy: no C++ file touched since $(git rev-parse --short "$base")"
  exit 0
fi
command -v clang-tidy >/dev/null || { echo "tidy: clang-tidy missing (scripts/install-deps.sh)"; exit 1; }

# Configuring is cheap; nothing is built (a tooling build is not needed).
build=${VELTO_TOOLING_DIR:-$root/build/tooling}
[[ -f $build/compile_commands.json ]] || cmake --preset tooling -B "$build" >/dev/null
# A source added since it was configured is not in its commands yet: configure again.
if ! python3 - "$build/compile_commands.json" "${touched[@]}" <<'EOF'
import json, os, sys
known = {os.path.realpath(e['file']) for e in json.load(open(sys.argv[1]))}
sys.exit(any(f.endswith('.cpp') and os.path.realpath(f) not in known for f in sys.argv[2:]))
EOF
then
  cmake --preset tooling -B "$build" >/dev/null
fi

# The units to analyse: each touched source, and for a touched header the source
# of the same name beside it; only those the compile commands know (a header-only
# change is seen through the units that include it when they change).
mapfile -t units < <(python3 - "$build/compile_commands.json" "$root" "${touched[@]}" <<'EOF'
import json, os, sys
db, root, files = sys.argv[1], sys.argv[2], sys.argv[3:]
known = {os.path.realpath(e['file']) for e in json.load(open(db))}
out = set()
for f in files:
    stem, ext = os.path.splitext(os.path.join(root, f))
    candidate = os.path.realpath(stem + '.cpp')
    if candidate in known:
        out.add(candidate)
print('\n'.join(sorted(out)))
EOF
)
if ((${#units[@]} == 0)); then
  echo "tidy: no touched file is compiled on its own"
  exit 0
fi

# A unit that includes its own moc output ("foo.moc") needs it made; moc alone
# makes it, without building the target.
python3 - "$build/compile_commands.json" "${units[@]}" <<'EOF'
import json, os, re, shlex, subprocess, sys
db, units = sys.argv[1], set(sys.argv[2:])
for e in json.load(open(db)):
    src = os.path.realpath(e['file'])
    if src not in units:
        continue
    text = open(src, encoding='utf-8', errors='replace').read()
    wanted = re.findall(r'^\s*#\s*include\s*"([A-Za-z0-9_]+\.moc)"', text, re.M)
    if not wanted:
        continue
    args = shlex.split(e['command']) if 'command' in e else e['arguments']
    flags = [a for a in args if a.startswith(('-I', '-D'))]
    outdir = next((a[2:] for a in flags if a.startswith('-I') and a.endswith('_autogen/include')), None)
    if not outdir:
        continue
    os.makedirs(outdir, exist_ok=True)
    for name in wanted:
        subprocess.run(['/usr/lib/qt6/libexec/moc', *flags, src, '-o', os.path.join(outdir, name)], check=True)
EOF

# Findings are shown for the touched files only, headers included.
filter=$(printf '%s\n' "${touched[@]}" | python3 -c 'import json,sys; print(json.dumps([{"name": l.strip()} for l in sys.stdin if l.strip()]))')
echo "tidy: ${#units[@]} unit(s) touched since $(git rev-parse --short "$base")"
printf '%s\n' "${units[@]}" |
  xargs -P "${VELTO_JOBS:-3}" -I{} clang-tidy --quiet -p "$build" --line-filter="$filter" --warnings-as-errors='*' {} \
    2> >(grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^$' >&2) ||
  { echo "tidy: findings in touched files (see above)"; exit 1; }
echo "tidy: ok"
