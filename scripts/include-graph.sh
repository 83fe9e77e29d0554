#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Prints the include graph of the tree's folders (one "from -> to" line for
# each folder that includes another) and their order from the top down,
# and fails if the folders include each other in a circle.
#
#   scripts/include-graph.sh            the library (src/)
#   scripts/include-graph.sh recorder   any other folder of the tree
#
# Quoted includes are resolved as the compiler resolves them: beside the
# including file first, then in the folders that the build puts on its
# include path, in their order. Those come from the build's own compile
# commands (a configure-only CMake tree, scripts/configure-only.sh): a
# file's folder takes the include path of the files compiled from it. A
# folder of headers alone (include/, sdk_interface/) resolves beside its
# files. Set
# VANTROPEU_COMPILE_COMMANDS to a compile_commands.json to reuse one.
set -eu
cd "$(dirname "$0")/.."
top="${1:-src}"
root=$(pwd)

commands="${VANTROPEU_COMPILE_COMMANDS:-}"
if [ -z "$commands" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    scripts/configure-only.sh "$scratch" include-graph
    commands="$scratch/compile_commands.json"
fi

# A file's folder: the first two levels of its path (src/feed, tests/fakesdk,
# producer), so that per-platform subfolders count with their parent.
folder_of() {
    dirname "$1" | cut -d/ -f1-2
}

# "folder dir" for each folder of the tree on a compiled file's include
# path (-I and -iquote; -isystem holds only angled includes), first seen
# first, folders outside the tree (generated headers) left out.
paths=$(
    jq -r '.[] | [.file, (.command // (.arguments | join(" ")))] | @tsv' "$commands" |
        while IFS="$(printf '\t')" read -r file command; do
            from=$(folder_of "$(realpath --relative-to=. "$file")")
            # shellcheck disable=SC2086
            set -- $command
            while [ $# -gt 0 ]; do
                dir=""
                case "$1" in
                -iquote | -I) [ $# -gt 1 ] && dir="$2" && shift ;;
                -iquote*) dir="${1#-iquote}" ;;
                -I*) dir="${1#-I}" ;;
                esac
                shift
                case "$dir" in
                "$root"/*) echo "$from ${dir#"$root"/}" ;;
                "$root") echo "$from ." ;;
                esac
            done
        done | awk '!seen[$0]++'
)

edges=$(
    find "$top" -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort | while read -r file; do
        from=$(folder_of "$file")
        search=$(echo "$paths" | awk -v folder="$from" '$1 == folder { print $2 }')
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
            while read -r name; do
                for candidate in "$(dirname "$file")/$name" $(for dir in $search; do echo "$dir/$name"; done); do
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
