#!/usr/bin/env bash
# The web build's dependencies: Debian's emscripten and chromium, the browser test's npm package
# (web/browser, at the version its lock file pins; it downloads no browser), and zlib, libpng,
# FreeType, giflib, libjpeg-turbo and libwebp built for WebAssembly from Debian's source packages
# into PREFIX (default build/wasm-deps), once each. A second run finds everything in place and does nothing.
# With --bench, Google Benchmark too (for the benchmarks under node).
#   scripts/web-deps.sh [--bench] [PREFIX]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench=0
if [ "${1:-}" = "--bench" ]; then bench=1; shift; fi
prefix="$(realpath -m "${1:-$here/build/wasm-deps}")"

want=(emscripten chromium dpkg-dev xvfb x11-apps imagemagick)
missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null 2>&1; then sudo "$@"; else
    echo "web-deps: needs root for: $*" >&2; exit 1; fi; }
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
# The browser test's package, installed again when its lock file changed.
browser="$here/web/browser"
if ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.pelrin-lock.json" 2>/dev/null; then
    (cd "$browser" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp "$browser/package-lock.json" "$browser/node_modules/.pelrin-lock.json"
fi
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

# One Debian source package unpacked into the current folder; prints its folder.
unpack() {
    apt-get source -qq --download-only "$1" >/dev/null 2>&1 || apt-get source --download-only "$1" >&2
    for dsc in "$1"_*.dsc; do dpkg-source -x "$dsc" >/dev/null 2>&1 || dpkg-source -x "$dsc" >&2; done
    find . -maxdepth 1 -type d -name "$1-*" | head -1
}

add_source_entry() {
    # Source packages need a deb-src entry for the main suite; add one beside the binary entries.
    if ! grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        echo "web-deps: adding the Debian source-package entry (/etc/apt/sources.list.d/pelrin-deb-src.sources)"
        as_root tee /etc/apt/sources.list.d/pelrin-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        as_root apt-get update -qq
    fi
}

if [ "$bench" = 1 ] && [ ! -f "$prefix/.bench-done" ]; then
    add_source_entry
    work="$prefix/bench-src"
    rm -rf "$work" && mkdir -p "$work" && cd "$work"
    bdir=$(unpack benchmark)
    # The tarball has no git history to read its version from.
    emcmake cmake -S "$bdir" -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DGIT_VERSION=1.7.1 -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF -DHAVE_STD_REGEX=ON >/dev/null
    cmake --build build -j "$jobs" >/dev/null
    cmake --install build >/dev/null
    cd "$here" && rm -rf "$work"
    touch "$prefix/.bench-done"
fi
# zlib, libpng and FreeType, which every program needs.
base_libraries() {

    add_source_entry
    local src="$prefix/src"
    rm -rf "$src"
    mkdir -p "$src" "$prefix"
    cd "$src"
    # Unpacked with Debian's own patches (its security fixes among them).
    for pkg in zlib libpng1.6 freetype; do unpack "$pkg" >/dev/null; done
    opts=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
          -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
    zdir=$(find . -maxdepth 1 -type d -name 'zlib-*' | head -1)
    # zlib is a handful of C files; Debian's source drops the files its own CMake script wants on Windows.
    mkdir -p build-zlib "$prefix/include" "$prefix/lib"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        emcc -O2 -DHAVE_UNISTD_H -c "$zdir/$c.c" -o "build-zlib/$c.o"
    done
    emar rcs "$prefix/lib/libz.a" build-zlib/*.o
    cp "$zdir/zlib.h" "$zdir/zconf.h" "$prefix/include/"

    pdir=$(find . -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
    emcmake cmake -S "$pdir" -B build-png "${gen[@]}" "${opts[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON >/dev/null
    cmake --build build-png -j "$jobs" >/dev/null
    cmake --install build-png >/dev/null

    fdir=$(find . -maxdepth 1 -type d -name 'freetype-*' | head -1)
    emcmake cmake -S "$fdir" -B build-ft "${gen[@]}" "${opts[@]}" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
    cmake --build build-ft -j "$jobs" >/dev/null
    cmake --install build-ft >/dev/null

    rm -rf "$src"
    touch "$prefix/.done"
    echo "web-deps: zlib, libpng and FreeType for WebAssembly are in $prefix"
}

# giflib: a handful of C files (its Makefile builds shared libraries and documentation too). Its
# pkg-config file lets the web build find it as the native build finds Debian's.
giflib() {
    add_source_entry
    local src="$prefix/src-gif" gdir version
    rm -rf "$src" && mkdir -p "$src" "$prefix/include" "$prefix/lib/pkgconfig" && cd "$src"
    gdir=$(unpack giflib)
    for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
        emcc -O2 -c "$gdir/$c.c" -o "$c.o"
    done
    rm -f "$prefix/lib/libgif.a"
    emar rcs "$prefix/lib/libgif.a" ./*.o
    cp "$gdir/gif_lib.h" "$prefix/include/"
    version=$(sed -n 's/^#define GIFLIB_\(MAJOR\|MINOR\|RELEASE\) *\([0-9]*\).*/\2/p' "$gdir/gif_lib.h" | paste -sd.)
    cat >"$prefix/lib/pkgconfig/libgif.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libgif
Description: Loads and saves GIF files (built for WebAssembly)
Version: $version
Cflags: -I\${includedir}
Libs: -L\${libdir} -lgif
PC
    cd "$here" && rm -rf "$src"
    touch "$prefix/.gif-done"
    echo "web-deps: giflib for WebAssembly is in $prefix"
}

# libjpeg-turbo: its two static libraries (the libjpeg interface the reader uses, TurboJPEG the
# tests compare with), without its vector code (x86 and ARM only). Its size check finds no answer
# under Emscripten, so the size of size_t is given.
libjpeg_turbo() {
    add_source_entry
    local src="$prefix/src-jpeg" jdir
    rm -rf "$src" && mkdir -p "$src" "$prefix/include" "$prefix/lib/pkgconfig" && cd "$src"
    jdir=$(unpack libjpeg-turbo)
    emcmake cmake -S "$jdir" -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_JAVA=OFF -DSIZE_T=4 >/dev/null
    cmake --build build -j "$jobs" --target jpeg-static turbojpeg-static >/dev/null
    cp build/libjpeg.a build/libturbojpeg.a "$prefix/lib/"
    cp build/jconfig.h "$jdir/jpeglib.h" "$jdir/jmorecfg.h" "$jdir/jerror.h" "$jdir/turbojpeg.h" "$prefix/include/"
    cp build/pkgscripts/libjpeg.pc build/pkgscripts/libturbojpeg.pc "$prefix/lib/pkgconfig/"
    cd "$here" && rm -rf "$src"
    touch "$prefix/.jpeg-done"
    echo "web-deps: libjpeg-turbo for WebAssembly is in $prefix"
}

# libwebp: the decoder, demuxer (animations), and for the tests the encoder and muxer; none of
# its programs, no vector code.
libwebp() {
    add_source_entry
    local src="$prefix/src-webp" wdir
    rm -rf "$src" && mkdir -p "$src" && cd "$src"
    wdir=$(unpack libwebp)
    emcmake cmake -S "$wdir" -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DWEBP_ENABLE_SIMD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
        -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF >/dev/null
    cmake --build build -j "$jobs" >/dev/null
    cmake --install build >/dev/null
    cd "$here" && rm -rf "$src"
    touch "$prefix/.webp-done"
    echo "web-deps: libwebp for WebAssembly is in $prefix"
}

[ -f "$prefix/.done" ] || base_libraries
[ -f "$prefix/.gif-done" ] || giflib
[ -f "$prefix/.jpeg-done" ] || libjpeg_turbo
[ -f "$prefix/.webp-done" ] || libwebp
