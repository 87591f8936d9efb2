#!/usr/bin/env bash
# Installs Pelrin into a temporary prefix, builds examples/hello against the installed tree (through
# CMake and through pkg-config) and runs both headless with a key script, capturing their frames;
# checks that the programs and the demo's pictures are installed and the programs run from /tmp.
#   scripts/check-install.sh WORKDIR PICTURE FONT
# Leaves WORKDIR/capture-cmake and WORKDIR/capture-pkgconfig.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
work=$1 picture=$2 font=$3
jobs=$(nproc 2>/dev/null || echo 2)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
mkdir -p "$work"
prefix="$work/prefix"
rm -rf "$prefix" "$work/example" "$work"/capture-*

cmake -S "$src" -B "$work/lib" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DPELRIN_TESTS=OFF >/dev/null
cmake --build "$work/lib" -j "$jobs" >/dev/null
cmake --install "$work/lib" --prefix "$prefix" >/dev/null

cmake -S "$src/examples" -B "$work/example" "${gen[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" g++ -std=c++20 -O2 "$src/examples/hello.cpp" -o "$work/hello-pkgconfig" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs pelrin)

for kind in cmake pkgconfig; do
    exe="$work/example/hello"
    [ "$kind" = pkgconfig ] && exe="$work/hello-pkgconfig"
    PELRIN_DISPLAY=headless PELRIN_KEYS="wait=50 enter" PELRIN_CAPTURE="$work/capture-$kind" \
        "$exe" "$picture" "$font" </dev/null >"$work/output-$kind.txt"
done
# The programs and the demo's pictures are installed, and the programs answer from any folder.
for picture in bg2 pln-250 fade1 fade2 flare1 text plnspr; do
    test -f "$prefix/share/pelrin/images/$picture.png" || { echo "not installed: $picture.png" >&2; exit 1; }
done
for program in plndemo ttf2plr chr2plr fnt2plr plnview; do
    (cd /tmp && "$prefix/bin/$program" --version) | grep -q "^$program (Pelrin) " ||
        { echo "$program --version failed" >&2; exit 1; }
done
# The public headers only: every header the installed ones include is installed, and the internal
# ones (routine tables, per-level forms, the bank-window walk) are not.
inc="$prefix/include"
while IFS= read -r header; do
    { grep -ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"pelrin/[^"]*"' "$header" || true; } | sed 's/.*"\(pelrin\/[^"]*\)"/\1/' |
        while IFS= read -r included; do
            test -f "$inc/$included" || { echo "${header#"$inc/"} includes $included, which is not installed" >&2; exit 1; }
        done
done < <(find "$inc/pelrin" -name '*.h')
for internal in core/kernel_routines.h core/kernel_forms.h core/bank_window.h image/image_routines.h \
    image/transfer/row_forms.h image/effects/fx_forms.h core/kernels_generic.h; do
    test ! -e "$inc/pelrin/$internal" || { echo "internal header installed: pelrin/$internal" >&2; exit 1; }
done
echo "install check: both example builds ran; programs, pictures and the public headers installed"
