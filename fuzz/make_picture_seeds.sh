#!/usr/bin/env bash
# Makes the seed files of the picture readers' fuzz targets (fuzz/seeds/load{jpeg,gif,webp,bmp,tga,pnm,pcx})
# with ImageMagick from pictures drawn here: small files of each kind the readers take. Each seed
# ends with one extra byte, which the targets read as the depth to ask for.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/seeds"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 12x9 gradient:red-blue -fill yellow -draw "rectangle 2,2 6,5" "$tmp/rgb.ppm"
convert -size 12x9 gradient:red-blue -fill yellow -draw "rectangle 2,2 6,5" -alpha set -channel A -evaluate set 50% "$tmp/rgba.png"
seed() { # target name file
    mkdir -p "$out/$1"
    cp "$3" "$out/$1/$2"
    printf '\x00' >>"$out/$1/$2"
}
m() { # target name convert-arguments... (output format from the name's extension, or $fmt)
    local t=$1 n=$2; shift 2
    convert "$@" "${fmt:-}$tmp/$n"
    seed "$t" "$n" "$tmp/$n"
}
m loadjpeg base.jpg "$tmp/rgb.ppm" -quality 80
m loadjpeg prog.jpg "$tmp/rgb.ppm" -interlace JPEG
m loadjpeg grey.jpg "$tmp/rgb.ppm" -colorspace gray
m loadjpeg cmyk.jpg "$tmp/rgb.ppm" -colorspace cmyk
m loadgif still.gif "$tmp/rgb.ppm" -colors 16
m loadgif interlaced.gif "$tmp/rgb.ppm" -colors 8 -interlace GIF
m loadgif anim.gif -delay 10 -dispose Background "$tmp/rgb.ppm" -colors 8 \( "$tmp/rgba.png" -resize 6x5 -colors 4 \) \
    -dispose Previous \( "$tmp/rgb.ppm" -negate -crop 5x4+3+3 -colors 4 \) -loop 0
m loadwebp lossy.webp "$tmp/rgb.ppm"
m loadwebp lossless.webp "$tmp/rgba.png" -define webp:lossless=true
m loadwebp anim.webp -delay 10 "$tmp/rgb.ppm" \( "$tmp/rgb.ppm" -negate \)
fmt=BMP3: m loadbmp rgb24.bmp "$tmp/rgb.ppm"
m loadbmp rgba32.bmp "$tmp/rgba.png"
fmt=BMP3: m loadbmp pal8.bmp "$tmp/rgb.ppm" -colors 200 -type palette
fmt=BMP3: m loadbmp rle8.bmp "$tmp/rgb.ppm" -colors 20 -type palette -compress RLE
fmt=BMP3: m loadbmp mono.bmp "$tmp/rgb.ppm" -monochrome
m loadbmp rgb565.bmp "$tmp/rgb.ppm" -define bmp:subtype=RGB565
m loadtga plain.tga "$tmp/rgb.ppm"
m loadtga rle.tga "$tmp/rgb.ppm" -compress RLE
m loadtga mapped.tga "$tmp/rgb.ppm" -colors 16 -type palette
m loadpnm grey.pgm "$tmp/rgb.ppm" -colorspace gray
m loadpnm colour.ppm "$tmp/rgb.ppm"
m loadtga rgb16.tga "$tmp/rgb.ppm" -depth 5 -define tga:bits-per-pixel=16
m loadpnm deep.ppm "$tmp/rgb.ppm" -depth 16
m loadpnm text.ppm "$tmp/rgb.ppm" -compress none
m loadpnm text.pgm "$tmp/rgb.ppm" -colorspace gray -compress none
m loadpnm bits.pbm "$tmp/rgb.ppm" -monochrome
m loadpnm textbits.pbm "$tmp/rgb.ppm" -monochrome -compress none
m loadpcx rgb24.pcx "$tmp/rgb.ppm"
m loadpcx pal8.pcx "$tmp/rgb.ppm" -colors 30 -type palette
m loadpcx mono.pcx "$tmp/rgb.ppm" -monochrome
