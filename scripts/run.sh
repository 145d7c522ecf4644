#!/usr/bin/env bash
# Builds the program alone (no tests or benchmarks, nor their packages) and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing program
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" --target pitchgrid
exec "$ROOT/build/app/pitchgrid" "$@"
