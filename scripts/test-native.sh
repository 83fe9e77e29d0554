#!/bin/sh
# Native Linux build of everything, then the whole CTest suite.
set -eu
cd "$(dirname "$0")/.."
build="${VANTROPEU_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
