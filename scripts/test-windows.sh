#!/bin/sh
# Cross-builds the 32-bit Windows library, tests and example host.
set -eu
cd "$(dirname "$0")/.."
build="${VANTROPEU_WIN_BUILD_DIR:-build-win}"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTROPEU_TESTS=OFF >/dev/null
cmake --build "$build" -j2
