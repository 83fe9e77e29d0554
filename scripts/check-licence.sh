#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every source file of the tree carries the project's licence line (the
# licence itself is LICENSE at the root).
set -eu
cd "$(dirname "$0")/.."
tag="SPDX-License-Identifier: LGPL-2.1-or-later"
missing=$(git ls-files '*.cpp' '*.h' '*.c' '*.def' '*.h.in' '*.sh' '*.cmake' '*.cmake.in' '*.pc.in' '*.prerm.in' \
    '*.supp' 'CMakeLists.txt' '*/CMakeLists.txt' .ci/run | while read -r file; do
    head -n 3 "$file" | grep -q "$tag" || echo "$file"
done)
if [ -n "$missing" ]; then
    echo "check-licence: without the line \"$tag\":" >&2
    echo "$missing" >&2
    exit 1
fi
echo "check-licence: every source file names the licence"
