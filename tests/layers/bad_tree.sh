#!/usr/bin/env bash
# Builds a two-unit tree whose lower unit includes a header of the higher one, and a clean copy,
# and runs the layer check on both: the first must be refused, naming the file, the line and the
# units, the second accepted.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pelrin/low" "$work/pelrin/high"
printf '| folder | holds |\n|---|---|\n| `pelrin/low` | below |\n| `pelrin/high` | above |\n' >"$work/README.md"
printf '#include "pelrin/low/a.h"\n' >"$work/pelrin/high/b.h"
printf '#pragma once\n' >"$work/pelrin/low/a.h"
"$check" "$work" >/dev/null || { echo "a clean tree was refused"; exit 1; }
printf '#pragma once\n\n#include "pelrin/high/b.h"\n' >"$work/pelrin/low/a.h"
if out=$("$check" "$work" 2>&1); then echo "an include of a higher unit was accepted"; exit 1; fi
grep -qx 'pelrin/low/a.h:3: unit low includes pelrin/high/b.h of the higher unit high' <<<"$out" ||
    { echo "unexpected report: $out"; exit 1; }
mkdir -p "$work/pelrin/other" && printf '\n' >"$work/pelrin/other/c.h"
out=$("$check" "$work" 2>&1) && { echo "a folder outside the table was accepted"; exit 1; }
grep -q 'pelrin/other is not in the README' <<<"$out" || { echo "unexpected report: $out"; exit 1; }
echo "the layer check refuses upward includes and unknown folders"
