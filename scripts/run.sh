#!/usr/bin/env bash
# Builds the window and the command pitchgrid-render (no tests or benchmarks, nor their
# packages) and starts the window.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing program
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" --target pitchgrid pitchgrid-render pitchgrid-read
exec "$ROOT/build/app/pitchgrid" "$@"
