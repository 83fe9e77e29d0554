#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Configures the tree into a folder, without building, for the build's own
# compile_commands.json: the include paths each compiled file is given,
# which scripts/include-graph.sh resolves includes by. On a failure prints
# CMake's log and a sentence in the caller's name, and fails.
#
#   scripts/configure-only.sh FOLDER CALLER
set -eu
cd "$(dirname "$0")/.."
folder="$1"
caller="$2"

if ! cmake -S . -B "$folder" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$folder/configure.log" 2>&1; then
    cat "$folder/configure.log" >&2
    echo "$caller: the tree cannot be configured, so its include paths are not known" >&2
    exit 1
fi
