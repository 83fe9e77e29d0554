#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Windows SDK archive as a Windows host developer gets it: builds it
# (scripts/package.sh windows, reusing the Windows build folder), unpacks
# it, checks what it holds, builds the C host of tests/package with mingw-w64
# against nothing but the archive's headers and import library, builds the
# archive's example host with CMake through find_package(Vantropeu), and
# runs the C host and the archive's example_host.exe under Wine, each
# beside the archive's Vantropeu.dll with the recording test SDK as
# real\tools\encsession.dll; and example_host.exe once without any
# producer SDK beside it, as the archive alone leaves a host: it must fail
# and say which step failed, in the library's words.
#
# Part of the Windows stage (scripts/test-windows.sh), which runs it in its
# own Wine prefix and display once the suite has passed; alone it runs in
# the Wine environment that it is given.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${VANTROPEU_WIN_BUILD_DIR:-build-win}"

fail() {
    echo "test-windows-sdk: $*" >&2
    exit 1
}

VANTROPEU_WERROR=ON scripts/package.sh windows
archive="$(ls "$root/$build"/packages/Vantropeu-*-win32.zip)"
version="$(basename "$archive" | sed -e 's/^Vantropeu-//' -e 's/-win32\.zip$//')"

work="$root/$build/sdk-test"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$archive")
sdk="$work/Vantropeu-$version-win32"
for file in README.txt LICENSE bin/Vantropeu.dll bin/example_host.exe lib/Vantropeu.lib \
    include/vantropeu.h include/vantropeu_c.h include/vantropeu_types.h include/vantropeu_version.h \
    lib/cmake/Vantropeu/VantropeuConfig.cmake lib/cmake/Vantropeu/VantropeuConfigVersion.cmake \
    examples/example_host.cpp examples/CMakeLists.txt doc/c-interface.md; do
    [ -f "$sdk/$file" ] || fail "the archive holds no $file"
done
echo "-- $archive: the library, its import library, headers, package files, example host, documentation"

# A host's folder: the program, the library beside it and the producer SDK
# in real\tools (here the recording test SDK with its record library).
host="$work/host"
mkdir -p "$host/real/tools" "$host/real/plugins" "$host/real/codecs" "$host/real/common"
cp "$sdk/bin/Vantropeu.dll" "$sdk/bin/example_host.exe" "$host/"
cp "$root/$build/bin/real/tools/encsession.dll" "$root/$build/bin/fakesdk_record.dll" "$host/real/tools/"

echo "-- C host, mingw-w64 with the archive's include and lib only"
i686-w64-mingw32-gcc -std=c99 -pedantic-errors -Wall -Wextra -Werror -static \
    -I "$sdk/include" tests/package/c_host.c "$sdk/lib/Vantropeu.lib" -o "$host/c_host.exe"
(cd "$host" && wine ./c_host.exe c_host.rm) | tee "$work/c_host.out"
grep -q "Vantropeu $version," "$work/c_host.out" || fail "the header's version is not the archive's $version"

echo "-- the archive's example host"
(cd "$host" && wine ./example_host.exe example.rm)

echo "-- the archive's example host without a producer SDK"
bare="$work/no-sdk"
mkdir -p "$bare"
cp "$sdk/bin/Vantropeu.dll" "$sdk/bin/example_host.exe" "$bare/"
if (cd "$bare" && wine ./example_host.exe example.rm) 2>"$work/no-sdk.err"; then
    fail "example_host.exe succeeded without a producer SDK"
fi
cat "$work/no-sdk.err"
grep -q "failed step SetupDLLPaths (0x0101B003): loading the producer SDK failed" "$work/no-sdk.err" ||
    fail "example_host.exe without a producer SDK did not say that loading it failed"

echo "-- the archive's example host source, CMake with find_package(Vantropeu)"
cmake -S "$sdk/examples" -B "$work/example_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$work/example_build" >/dev/null
[ -f "$work/example_build/example_host.exe" ] || fail "the example host's CMake build made no example_host.exe"
echo "-- the Windows SDK archive builds and runs hosts"
