#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
#   scripts/deps.sh          what the tests and the fuzz targets need (and the release build)
#   scripts/deps.sh --run    only what building and running the demo needs
#   scripts/deps.sh --bench  the tests' packages and the benchmark peers
# As root directly, else through sudo, else prints the apt-get line and stops.
set -euo pipefail
# The release build and the demo: compiler, CMake, the libraries the library links (ISA-L and the
# picture formats through pkg-config), the demo's font.
want=(cmake ninja-build g++ pkg-config zlib1g-dev libisal-dev libpng-dev libfreetype-dev libsdl2-dev
      libjpeg62-turbo-dev libgif-dev libwebp-dev fonts-dejavu-core)
case "${1:-}" in
--run) ;;
"" | --bench)
    # The test suite: the checked build with clang's fuzzing runtime, GoogleTest, the formats'
    # reference decoders, the install check (git) and the window tests on a virtual X server.
    want+=(clang libclang-rt-14-dev git googletest libgtest-dev libgmock-dev libbenchmark-dev
           libturbojpeg0-dev libstb-dev xvfb xauth x11-apps imagemagick evilwm)
    # The benchmark peers are needed only by bench/.
    if [ "${1:-}" = "--bench" ]; then want+=(libpixman-1-dev libspng-dev libsdl2-gfx-dev libsdl2-image-dev); fi
    ;;
*)
    echo "scripts/deps.sh: unknown option '$1' (--run, --bench or none)" >&2
    exit 2
    ;;
esac
missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
    echo "Please install the build's packages first:"
    echo "  apt-get install ${missing[*]}"
    exit 1
fi
