#!/bin/sh
# Prints the include graph of the library's folders (one "from -> to" line
# for each folder that includes another) and their order from the top down,
# and fails if the folders include each other in a circle.
#
#   scripts/include-graph.sh            the library (src/)
#   scripts/include-graph.sh producer   any other folder of the tree
#
# Quoted includes are resolved as the compiler does: beside the including
# file first, then in the folders the build puts on the include path.
set -eu
cd "$(dirname "$0")/.."
top="${1:-src}"

# A file's folder: the first two levels of its path (src/feed, tests/fakesdk,
# producer), so that per-platform subfolders count with their parent.
folder_of() {
    dirname "$1" | cut -d/ -f1-2
}

edges=$(
    find "$top" -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort | while read -r file; do
        from=$(folder_of "$file")
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
            while read -r name; do
                for candidate in "$(dirname "$file")/$name" "include/$name" "sdk_interface/$name" "utf/$name" "src/$name" \
                    "tests/$name"; do
                    if [ -f "$candidate" ]; then
                        target=$(realpath --relative-to=. "$candidate")
                        to=$(folder_of "$target")
                        [ "$from" != "$to" ] && echo "$from $to"
                        break
                    fi
                done
            done
    done | sort -u
)

echo "$edges" | sed 's/ / -> /'
echo
echo "Order, each folder above those it includes:"
if ! echo "$edges" | tsort; then
    echo "The folders include each other in a circle (tsort names it above)." >&2
    exit 1
fi
