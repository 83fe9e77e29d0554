#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Fails, listing them, when any of the tree's C and C++ files is not
# formatted by .clang-format; scripts/format.sh formats them. Changes
# nothing.
#   scripts/check-format.sh
set -eu
cd "$(dirname "$0")/.."
unformatted=$(
    git ls-files -z '*.h' '*.cpp' '*.c' | xargs -0 -n 1 sh -c '
        clang-format --style=file --dry-run --Werror "$1" 2>/dev/null || echo "$1"' check-format
)
if [ -n "$unformatted" ]; then
    echo "check-format: not formatted by .clang-format (scripts/format.sh formats them):" >&2
    echo "$unformatted" >&2
    exit 1
fi
