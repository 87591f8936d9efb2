#!/usr/bin/env bash
# Checks that no file of the library includes a file of a higher unit. The unit order is the one
# written in the README's layout table: the rows naming a folder `pelrin/NAME`, from the lowest
# unit (first row) to the highest (last row). A file may include files of its own unit and of the
# units above it in the table; pelrin/all.h, the library's single public entry, may include any.
# Prints every offending include line (file:line: unit -> unit) and exits 1 when there is one.
#   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
readme="$root/README.md"
[ -f "$readme" ] || { echo "check-layers: $readme: not found" >&2; exit 2; }

# The units, lowest first, from the table rows "| `pelrin/NAME` | ... |".
mapfile -t units < <(sed -n 's/^| `pelrin\/\([a-z0-9_]*\)` |.*/\1/p' "$readme")
[ "${#units[@]}" -gt 0 ] || { echo "check-layers: no \`pelrin/NAME\` rows in the README's layout table" >&2; exit 2; }
declare -A rank
for i in "${!units[@]}"; do rank[${units[$i]}]=$i; done

status=0
while IFS= read -r -d '' file; do
    rel=${file#"$root/"}
    unit=$(echo "$rel" | cut -d/ -f2)
    if [ -z "${rank[$unit]+set}" ]; then
        echo "$rel: folder pelrin/$unit is not in the README's layout table" >&2
        status=1
        continue
    fi
    while IFS=: read -r line target; do
        to=$(echo "$target" | cut -d/ -f1)
        [ "$to" = "all.h" ] && to=all
        if [ -z "${rank[$to]+set}" ]; then
            echo "$rel:$line: includes pelrin/$target, which is outside every unit of the layout table" >&2
            status=1
        elif [ "${rank[$to]}" -gt "${rank[$unit]}" ]; then
            echo "$rel:$line: unit $unit includes pelrin/$target of the higher unit $to" >&2
            status=1
        fi
    done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"pelrin\/[^"]*"/) {
                     t = substr($0, RSTART, RLENGTH); sub(/^[^"]*"pelrin\//, "", t); sub(/"$/, "", t)
                     print FNR ":" t }' "$file")
done < <(find "$root/pelrin" -mindepth 2 \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
[ $status -eq 0 ] && echo "check-layers: every include goes to the same or a lower unit (${units[*]})"
exit $status
