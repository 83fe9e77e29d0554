#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The test command: installs what is missing, then builds and runs every
# test stage. Each stage is a script of its own that can also run alone.
#   scripts/test.sh            all stages
#   scripts/test.sh native     one stage (house, native, packages, sanitizers, windows)
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh

stages="${*:-house native packages sanitizers windows}"
for stage in $stages; do
    started=$(date +%s)
    echo "== test stage: $stage (from $(date -u +%H:%M:%S) UTC)"
    if ! "scripts/test-$stage.sh"; then
        echo "== test stage failed: $stage, after $(($(date +%s) - started)) s"
        exit 1
    fi
    echo "== test stage passed: $stage, in $(($(date +%s) - started)) s"
done
echo "== all test stages passed: $stages"
