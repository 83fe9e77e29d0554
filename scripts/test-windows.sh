#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Windows stage: cross-builds for 32-bit Windows with the i686 mingw-w64
# toolchain, warnings as errors, then runs the whole CTest suite under Wine.
#
#   scripts/test-windows.sh
#
# Layout in $build/bin (the folder a host installs): the test programs and
# example_host.exe, Vantropeu.dll, the recording test SDK's record library
# and real/tools/encsession.dll; the import library is $build/lib/Vantropeu.lib.
# Everything is linked statically: no runtime DLLs beside them.
#
# Wine runs in a prefix of its own inside the build folder, made afresh on
# every run, with one wineserver for the whole run and a virtual X display
# (Xvfb) on which the preview tests open their real Win32 windows. Then the
# Windows SDK archive is built and hosts are built against it and run
# (scripts/test-windows-sdk.sh). The stage fails when the build or any test
# fails.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${VANTROPEU_WIN_BUILD_DIR:-build-win}"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTROPEU_TESTS=ON -DVANTROPEU_WERROR=ON >/dev/null
cmake --build "$build" -j2

export WINEPREFIX="$root/$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINELOADER WINESERVER 2>/dev/null || true

xvfb_pid=""
stop_wine_and_display() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap stop_wine_and_display EXIT
trap 'exit 130' INT TERM

# A display of our own: Xvfb picks a free number and writes it to fd 3.
display_file="$root/$build/xvfb-display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
tries=0
until [ -s "$display_file" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "test-windows: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(cat "$display_file")"

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >"$root/$build/wineboot.log" 2>&1 || { cat "$root/$build/wineboot.log" >&2; exit 1; }

# One test at a time: test processes share the one Wine desktop, where the
# preview tests' windows of two processes could cover each other.
status=0
ctest --test-dir "$build" --output-on-failure -j1 --timeout 300 || status=$?
# The SDK archive that Windows hosts are built against, in the same prefix.
if [ "$status" -eq 0 ]; then
    VANTROPEU_WIN_BUILD_DIR="$build" scripts/test-windows-sdk.sh || status=$?
fi
exit "$status"
