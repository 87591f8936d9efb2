#!/usr/bin/env bash
# Runs the demo from the given build folder, from the folder that holds its pictures.
# With a display it opens a window and waits for your keys. Without one (or with
# PELRIN_DISPLAY=headless) it runs unattended: a key script walks through the menu, every show and
# the end, and the presented frames are written as PNG files to a folder named when it ends.
set -euo pipefail
build=$(cd "$1" && pwd); shift
demo="$build/demo/plndemo"
if [ ! -x "$demo" ]; then
    echo "no demo program in $build/demo" >&2
    exit 1
fi
cd "$(dirname "$0")/../demo"
display=${PELRIN_DISPLAY:-}
if [ -z "$display" ]; then
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then display=window; else display=headless; fi
fi
if [ "$display" != headless ]; then
    exec "$demo" "$@"
fi
# Unattended: 32 bits from the menu, then the walk of demo/walk.keys. Its lines are the steps: an
# Enter while a text is being typed shows the rest at once, the next one continues to the show, and
# a third ends a show that does not end by itself; the pauses leave each show on the screen a while.
# The Escape at the end only matters if a key ever landed elsewhere: the demo then still ends.
# On the virtual clock the pauses are exact and nothing sleeps: every run gives the same frames, as
# fast as the machine computes them.
export PELRIN_DISPLAY=headless
export PELRIN_CLOCK="${PELRIN_CLOCK:-virtual}"
export PELRIN_KEYS="${PELRIN_KEYS:-5 $(tr '\n' ' ' < walk.keys)}"
if [ -z "${PELRIN_CAPTURE:-}" ]; then
    # Our own folder: the frames of an earlier run go first.
    export PELRIN_CAPTURE="$build/demo-frames"
    mkdir -p "$PELRIN_CAPTURE"
    rm -f "$PELRIN_CAPTURE"/frame_*.png
fi
mkdir -p "$PELRIN_CAPTURE"
rc=0
"$demo" "$@" || rc=$?
echo "plndemo ended with exit code $rc; $(find "$PELRIN_CAPTURE" -maxdepth 1 -name "frame_*.png" | wc -l) frames captured in $PELRIN_CAPTURE"
exit $rc
