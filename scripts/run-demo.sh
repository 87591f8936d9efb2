#!/usr/bin/env bash
# Runs the main program from the given build folder, from the folder that holds its pictures.
set -euo pipefail
build=$(cd "$1" && pwd); shift
if [ -x "$build/demo/plndemo" ]; then
    cd "$(dirname "$0")/../demo"
    exec "$build/demo/plndemo" "$@"
fi
exec "$build/demo/plninfo" "$@"
