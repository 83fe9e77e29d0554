#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Formats the tree's C and C++ files in place by .clang-format.
#   scripts/format.sh
set -eu
cd "$(dirname "$0")/.."
git ls-files -z '*.h' '*.cpp' '*.c' | xargs -0 clang-format -i --style=file
