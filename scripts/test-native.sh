#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Native Linux build of everything, warnings as errors, then the whole CTest
# suite.
set -eu
cd "$(dirname "$0")/.."
build="${VANTROPEU_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTROPEU_WERROR=ON >/dev/null
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
