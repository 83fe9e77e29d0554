#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The tree's own rules, checked before anything is built: every C and C++
# file formatted by .clang-format, the library's folders including each
# other in one direction only, our producer SDK and the recording test SDK
# including nothing of the library's private src/, and the recorder, a host
# like any other, including nothing but the public interface: no tie into
# producer/, src/ or sdk_interface/; nor the recorder's benchmark, which
# states its ffmpeg command line from the library's answers. Includes are resolved by the build's
# own include paths (scripts/include-graph.sh), from one configure-only tree.
set -eu
cd "$(dirname "$0")/.."

scripts/check-format.sh
scripts/check-licence.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
scripts/configure-only.sh "$scratch" test-house
VANTROPEU_COMPILE_COMMANDS="$scratch/compile_commands.json"
export VANTROPEU_COMPILE_COMMANDS

# Fails, naming them, when the graph of a part has edges into the folders
# given as an extended regular expression.
refuse_ties() {
    part="$1"
    folders="$2"
    what="$3"
    graph=$(scripts/include-graph.sh "$part") || { echo "$graph"; exit 1; }
    ties=$(echo "$graph" | grep -E -- "-> ($folders)(/|\$)" || true)
    if [ -n "$ties" ]; then
        echo "test-house: $part includes $what:" >&2
        echo "$ties" >&2
        exit 1
    fi
}

graph=$(scripts/include-graph.sh src) || { echo "$graph"; exit 1; }
for part in producer tests/fakesdk; do
    refuse_ties "$part" "src" "the library's private headers"
done
refuse_ties recorder "producer|src|sdk_interface" "more than the public interface"
refuse_ties bench/recorder "producer|src|sdk_interface" "more than the public interface and the recorder"
echo "test-house: formatted, includes point one way, the recorder and its benchmark see only the public interface"
