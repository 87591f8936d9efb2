#!/usr/bin/env bash
# Checks the WebAssembly build against the native one.
#   scripts/web-check.sh walk NATIVE_BUILD WEB_BUILD   the demo's unattended walk under node gives the
#                                                      native walk's frames byte for byte, plain and vector
#   scripts/web-check.sh page NATIVE_BUILD WEB_BUILD   the demo and the example in headless chromium
#                                                      (web/browser/page_test.js) against native pictures
#   scripts/web-check.sh view NATIVE_BUILD WEB_BUILD   the picture viewer's page in headless chromium
#                                                      (web/browser/view_test.js) against the native
#                                                      viewer's pictures
#   scripts/web-check.sh all NATIVE_BUILD WEB_BUILD    all three, the native walk made once
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
what=${1:?"walk, page, view or all"}
native=$(cd "${2:?native build folder}" && pwd)
web=$(cd "${3:?web build folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelrin-web-check.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
keys="5 $(tr '\n' ' ' < "$here/demo/walk.keys")"

# walk DIR RUNNER...: the walk's frames into DIR, from the demo folder (where its pictures are).
walk() {
    local out=$1; shift
    mkdir -p "$out"
    (cd "$here/demo" && PELRIN_DISPLAY=headless PELRIN_CLOCK=virtual PELRIN_KEYS="$keys" PELRIN_CAPTURE="$out" \
        "$@" >/dev/null)
}

check_walk() {
    local status=0
    for level in 0 1 detected; do
        if [ "$level" = detected ]; then unset PELRIN_CPUEXT; else export PELRIN_CPUEXT=$level; fi
        [ -d "$work/native-$level" ] || walk "$work/native-$level" "$native/demo/plndemo"
        walk "$work/web-$level" node "$web/demo/plndemo.js"
        n=$(find "$work/native-$level" -name 'frame_*.png' | wc -l)
        w=$(find "$work/web-$level" -name 'frame_*.png' | wc -l)
        differ=$(cd "$work/native-$level" && for f in frame_*.png; do cmp -s "$f" "$work/web-$level/$f" || echo "$f"; done | wc -l)
        echo "cpuext $level: native $n frames, node $w frames, $differ differ"
        if [ "$n" -lt 100 ] || [ "$n" != "$w" ] || [ "$differ" != 0 ]; then status=1; fi
        unset PELRIN_CPUEXT
    done
    return $status
}

check_page() {
    # The native pictures: the walk at the vector level the page detects, and the menu's text
    # screen as the native window shows it (a window on a virtual X server, its picture taken
    # once the menu is complete).
    [ -d "$work/native-1" ] || PELRIN_CPUEXT=1 walk "$work/native-1" "$native/demo/plndemo"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=":$(head -n1 "$work/display")"
    (cd "$here/demo" && DISPLAY=$display PELRIN_DISPLAY=window PELRIN_CLOCK=real PELRIN_KEYS="wait=8000 esc" \
        timeout 60 "$native/demo/plndemo" >/dev/null 2>&1) &
    shot="$work/menu.png"
    for _ in $(seq 100); do
        sleep 0.2
        # The menu is complete once its last line has been drawn (its row is then not black).
        # (xwd gives up when the window is not there yet, where import would wait for a click.)
        if timeout 10 xwd -display "$display" -name Pelrin -silent 2>/dev/null | convert xwd:- png24:"$shot" 2>/dev/null &&
            [ "$(convert "$shot" -crop 640x16+0+336 -format '%[fx:maxima]' info: 2>/dev/null)" != 0 ]; then
            break
        fi
        rm -f "$shot"
    done
    [ -s "$shot" ] || { echo "web-check: no picture of the native menu" >&2; return 1; }
    (cd "$here/web/browser" && node page_test.js "$web/web/page" "$work/native-1" "$shot" "$here/demo/walk.keys")
}

check_view() {
    # What the native viewer shows for each file alone (an animation for a while), and the files
    # the test gives the page: a damaged GIF among them, and those of formats the web build
    # leaves out in given/absent.
    local given="$work/given" seeds="$here/fuzz/seeds" f keys
    mkdir -p "$given/absent"
    cp "$seeds/loadbmp/rgb24.bmp" "$seeds/loadpcx/mono.pcx" "$given/"
    printf 'GIF89a\x10\x00\x10\x00' >"$given/bad.gif"
    for f in JPEG:loadjpeg/base.jpg WebP:loadwebp/lossy.webp; do
        if grep -q "^PELRIN_FMT_${f%%:*}_FOUND:INTERNAL=1" "$web/CMakeCache.txt"; then
            cp "$seeds/${f#*:}" "$given/"
        else
            cp "$seeds/${f#*:}" "$given/absent/"
        fi
    done
    for f in "$here/demo/images/fade2.png" "$here/demo/images/plnspr.png" "$seeds/loadgif/anim.gif" "$given"/*.*; do
        keys=esc
        [ "${f##*.}" = gif ] && keys="wait=700 esc"
        mkdir -p "$work/view/${f##*/}"
        PELRIN_DISPLAY=headless PELRIN_CLOCK=virtual PELRIN_KEYS="$keys" PELRIN_CAPTURE="$work/view/${f##*/}" \
            "$native/tools/plnview/plnview" "$f" >/dev/null 2>&1 || true
    done
    (cd "$here/web/browser" && node view_test.js "$web/web/page" "$work/view" "$given")
}

case "$what" in
walk) check_walk ;;
page) check_page ;;
view) check_view ;;
all)
    status=0
    check_walk || status=1
    check_page || status=1
    check_view || status=1
    exit $status
    ;;
*)
    echo "web-check: walk, page, view or all, not '$what'" >&2
    exit 2
    ;;
esac
