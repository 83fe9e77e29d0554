#!/bin/sh
# The tree's own rules, checked before anything is built: every C and C++
# file formatted by .clang-format, the library's folders including each
# other in one direction only, and our producer SDK and the recording test
# SDK including nothing of the library's private src/.
set -eu
cd "$(dirname "$0")/.."

scripts/check-format.sh

graph=$(scripts/include-graph.sh src) || { echo "$graph"; exit 1; }
for part in producer tests/fakesdk; do
    graph=$(scripts/include-graph.sh "$part") || { echo "$graph"; exit 1; }
    if echo "$graph" | grep -q -- '-> src/'; then
        echo "test-house: $part includes the library's private headers:" >&2
        echo "$graph" | grep -- '-> src/' >&2
        exit 1
    fi
done
echo "test-house: formatted, includes point one way"
