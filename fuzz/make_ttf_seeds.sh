#!/usr/bin/env bash
# Makes the seeds of the TrueType fuzz target: small subsets of the DejaVu fonts (Debian package
# fonts-dejavu-core), each a complete font of a few glyphs, so that runs start from files the
# engine opens and renders. Needs python3-fonttools (apt-get install python3-fonttools).
#   fuzz/make_ttf_seeds.sh            writes fuzz/seeds/ttf/*.ttf and the fonts' licence text
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fonts=/usr/share/fonts/truetype/dejavu
out="$here/seeds/ttf"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if ! "$py" -c 'import fontTools.subset' 2>/dev/null; then
    echo "fontTools is missing: apt-get install python3-fonttools" >&2
    exit 1
fi
mkdir -p "$out"
subset() { # font, output, text, options...
    local font=$1 name=$2 text=$3
    shift 3
    "$py" -m fontTools.subset "$fonts/$font" --output-file="$out/$name" --text="$text" \
        --layout-features='' --no-glyph-names --drop-tables+=GSUB,GPOS,GDEF,kern,FFTM,MATH "$@"
}
# Hinted outlines with composite accented letters: the bytecode interpreter and composites.
subset DejaVuSans-Bold.ttf sans_bold_hinted.ttf ' AHWgjÄé@' --hinting
# Unhinted, fixed pitch.
subset DejaVuSansMono.ttf mono_unhinted.ttf ' 0Il|' --no-hinting
# Serif italic outlines, hinted.
subset DejaVuSerif-Italic.ttf serif_italic.ttf ' fQ&' --hinting
# No character map: glyphs are taken in the order they are stored.
subset DejaVuSans.ttf sans_no_cmap.ttf ' Pe' --no-hinting --drop-tables+=cmap --no-prune-unicode-ranges
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/LICENSE-DejaVu.txt"
ls -l "$out"
