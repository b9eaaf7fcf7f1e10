#!/usr/bin/env python3
"""Functions of a program that ran in callgrind profiles, as symbol names.

    startup_order.py <program> <callgrind.out>...

Callgrind names functions demangled; the link places them by their sections, which
carry the mangled names (-ffunction-sections), so each name is matched to the
program's symbols through its address. Split-off cold parts stay where they are."""
import collections
import re
import subprocess
import sys


def symbols(program, demangle):
    """Address -> names of the program's defined functions."""
    args = ["nm", "--defined-only"] + (["-C"] if demangle else []) + [program]
    table = collections.defaultdict(list)
    for line in subprocess.run(args, check=True, capture_output=True, text=True).stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            table[int(parts[0], 16)].append(parts[2])
    return table


def ran(profile, program):
    """Demangled names of the program's functions that ran, in the profile's order."""
    objects, functions, current, seen = {}, {}, None, []
    for line in open(profile, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            kind, ident, name = m.groups()
            if name:
                objects[ident] = name
            if kind == "ob":
                current = objects.get(ident)
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            kind, ident, name = m.groups()
            if name:
                functions[ident] = name
            if kind == "fn" and current == program and ident in functions:
                seen.append(functions[ident])
    return seen


def main():
    program, profiles = sys.argv[1], sys.argv[2:]
    import os

    real = os.path.realpath(program)
    by_name = collections.defaultdict(list)
    for address, names in symbols(real, True).items():
        for name in names:
            by_name[name].append(address)
    mangled = symbols(real, False)
    out, kept = [], set()
    for profile in profiles:
        for name in ran(profile, real):
            for address in by_name.get(name, []):
                for symbol in mangled.get(address, []):
                    if ".cold" in symbol or symbol in kept:
                        continue
                    kept.add(symbol)
                    out.append(symbol)
    sys.stdout.write("".join(s + "\n" for s in out))


if __name__ == "__main__":
    main()
