#!/usr/bin/env bash
# Builds and starts the program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
exec "$ROOT/build/app/pitchgrid" "$@"
