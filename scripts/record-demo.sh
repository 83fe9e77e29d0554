#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The main command: on a Debian 12 machine installs the packages that are
# missing, builds the recorder with our producer SDK (build folder "build"),
# records a 10 s demo of the test pattern and shows what the file holds.
#   scripts/record-demo.sh [OUTPUT.rm]     (default build/vantropeu-demo.rm)
# VANTROPEU_BUILD_DIR names another build folder.
set -eu
cd "$(dirname "$0")/.."

build="${VANTROPEU_BUILD_DIR:-build}"
output="${1:-$build/vantropeu-demo.rm}"

# The recorder needs no Windows cross tools.
VANTROPEU_NO_WINE=1 scripts/install-deps.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target vantropeu-record

"$build/recorder/vantropeu-record" -y --duration 10 --output "$output"

echo
echo "What $output holds:"
ffprobe -v error -hide_banner \
    -show_entries format=format_long_name,duration,size,bit_rate \
    -show_entries stream=index,codec_type,codec_name,width,height,avg_frame_rate,sample_rate,channels,bit_rate \
    -of default=noprint_wrappers=0 -- "$output"
