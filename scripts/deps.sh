#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# As root directly, else through sudo, else prints the apt-get line and stops.
set -euo pipefail
want=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config git
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      zlib1g-dev libisal-dev libpng-dev libfreetype-dev libsdl2-dev fonts-dejavu-core
      libjpeg62-turbo-dev libturbojpeg0-dev libgif-dev libwebp-dev libstb-dev
      xvfb xauth x11-apps imagemagick evilwm)
# The benchmark peers are needed only by bench/.
if [ "${1:-}" = "--bench" ]; then want+=(libpixman-1-dev libspng-dev libsdl2-gfx-dev libsdl2-image-dev); fi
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
