#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian packages as a host developer installs them: builds them
# (scripts/package.sh, reusing the native build folder), then, with nothing
# from the source tree but the hosts' own sources:
#   - unpacks libvantropeu-dev and the packages of ours it depends on into a
#     temporary folder, nothing installed yet, and builds there a C host
#     with pkg-config --cflags --libs vantropeu and a C++ host on CVantrope
#     with find_package(Vantropeu): the package files hold wherever they
#     are, and name a producer SDK that those packages hold;
#   - installs the packages into this machine with apt-get and builds the
#     example host from its installed source and CMakeLists.txt, and the C
#     host with pkg-config;
#   each host, with real/ beside it linked to the producer SDK that the
#   package files name, encodes a short file that ffprobe reads;
#   - vantropeu-record, run from the PATH, records 2 s.
# Then the packages are purged and nothing they installed may be left. They
# are purged on any exit, so a failing step leaves the machine as it was.
# Refuses to run where one of the packages, or a file they hold, is
# installed already.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${VANTROPEU_BUILD_DIR:-build}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
# apt-get, waiting for the package database while another apt-get has it.
apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"
}
fail() {
    echo "test-packages: $*" >&2
    exit 1
}

# Built with warnings as errors, as the native stage builds.
VANTROPEU_WERROR=ON scripts/package.sh

work="$(mktemp -d)"
debs=""
packages=""
: >"$work/debs"
for deb in "$root/$build"/packages/*.deb; do
    debs="$debs $deb"
    package="$(dpkg-deb --field "$deb" Package)"
    packages="$packages $package"
    echo "$package $deb" >>"$work/debs"
done
[ -n "$packages" ] || { rm -rf "$work"; fail "scripts/package.sh made no packages"; }
# Every package carries the licence as its copyright file.
while read -r package deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -qx "\./usr/share/doc/$package/copyright" ||
        { rm -rf "$work"; fail "$package holds no /usr/share/doc/$package/copyright"; }
done <"$work/debs"
installed=0
purge_and_clean_up() {
    status=$?
    if [ "$installed" -eq 1 ]; then
        # shellcheck disable=SC2086
        apt_get purge $packages >/dev/null || status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap purge_and_clean_up EXIT
trap 'exit 130' INT TERM

# Every path the packages hold; of those, only folders may exist already.
for deb in $debs; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t
done | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/*$' | sort -u >"$work/paths"
for package in $packages; do
    if dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
        fail "$package is installed already; remove it first"
    fi
done
: >"$work/folders-before"
while read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        echo "$path" >>"$work/folders-before"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "$path exists already; the packages would replace it"
    fi
done <"$work/paths"

# FILE STREAMS SECONDS: ffprobe reads FILE as RealMedia with exactly these
# streams (codec types, sorted, space-separated), lasting SECONDS at least
# (less one frame).
probe() {
    format="$(ffprobe -v error -show_entries format=format_name -of csv=p=0 -- "$1")" ||
        fail "ffprobe cannot read $1"
    streams="$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 -- "$1" | sort | paste -sd ' ')"
    duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 -- "$1")"
    [ "$format" = rm ] || fail "$1 is $format, not RealMedia"
    [ "$streams" = "$2" ] || fail "$1 has the streams '$streams', not '$2'"
    awk -v d="$duration" -v s="$3" 'BEGIN { exit !(d >= s - 0.05) }' || fail "$1 lasts $duration s, not $3"
    echo "-- $1: $format, $streams, $duration s"
}

# The file of one of our packages.
deb_of() {
    sed -n "s|^$1 ||p" "$work/debs"
}
# PACKAGE and, of ours, the packages it depends on, into $closure.
closure=""
add_with_its_depends() {
    case " $closure " in *" $1 "*) return ;; esac
    closure="$closure $1"
    for dependency in $(dpkg-deb --field "$(deb_of "$1")" Depends | sed -e 's/([^)]*)//g' -e 's/[,|]/ /g'); do
        if [ -n "$(deb_of "$dependency")" ]; then add_with_its_depends "$dependency"; fi
    done
}

# The hosts too are built with warnings as errors.
host_flags="-Wall -Wextra -Werror"

# What a host developer gets with libvantropeu-dev, unpacked elsewhere than
# where it installs; nothing of it is installed, so a path written into the
# package files as installed finds nothing.
add_with_its_depends libvantropeu-dev
moved="$work/moved"
for package in $closure; do
    dpkg-deb -x "$(deb_of "$package")" "$moved"
done
echo "-- libvantropeu-dev and what it depends on,$closure, unpacked into $moved"
moved_pkg_config() {
    PKG_CONFIG_PATH="$(dirname "$(find "$moved" -name vantropeu.pc)")" pkg-config "$@"
}
moved_sdk="$(moved_pkg_config --variable=producer_sdk_dir vantropeu)"
moved_libdir="$(moved_pkg_config --variable=libdir vantropeu)"
[ -f "$moved_sdk/tools/encsession.so" ] ||
    fail "producer_sdk_dir is $moved_sdk, where libvantropeu-dev and its dependencies put no producer SDK"
# pkg-config's --define-prefix replaces prefix with a guess of its own,
# which the folders do not depend on.
[ -f "$(moved_pkg_config --define-prefix --variable=includedir vantropeu)/vantropeu_c.h" ] ||
    fail "with --define-prefix, the includedir of the unpacked vantropeu.pc holds no vantropeu_c.h"

echo "-- C host, pkg-config --cflags --libs vantropeu, unpacked"
mkdir "$work/moved_c_host"
# shellcheck disable=SC2046,SC2086
cc -std=c99 -pedantic-errors $host_flags tests/package/c_host.c \
    $(moved_pkg_config --cflags --libs vantropeu) -o "$work/moved_c_host/c_host"
ln -s "$moved_sdk" "$work/moved_c_host/real"
LD_LIBRARY_PATH="$moved_libdir" "$work/moved_c_host/c_host" "$work/moved_c_host.rm"
probe "$work/moved_c_host.rm" "video" 1

echo "-- C++ host, find_package(Vantropeu), unpacked"
cmake -S tests/package/cxx_host -B "$work/cxx_host" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$host_flags" \
    -DCMAKE_PREFIX_PATH="$(moved_pkg_config --variable=prefix vantropeu)" >/dev/null
cmake --build "$work/cxx_host" >/dev/null
[ "$(readlink -f "$work/cxx_host/real")" = "$(readlink -f "$moved_sdk")" ] ||
    fail "Vantropeu_PRODUCER_SDK_DIR is $(readlink "$work/cxx_host/real"), not the unpacked $moved_sdk"
LD_LIBRARY_PATH="$moved_libdir" "$work/cxx_host/cxx_host" "$work/cxx_host.rm"
probe "$work/cxx_host.rm" "audio video" 1

echo "-- installing:$packages"
installed=1
# shellcheck disable=SC2086
apt_get install --no-install-recommends $debs >/dev/null

sdk="$(pkg-config --variable=producer_sdk_dir vantropeu)"
version="$(pkg-config --modversion vantropeu)"
[ -f "$sdk/tools/encsession.so" ] || fail "no producer SDK in $sdk"

examples="$(dirname "$(dpkg -L libvantropeu-dev | grep '/examples/CMakeLists.txt$')")"
echo "-- example host, from $examples"
cmake -S "$examples" -B "$work/example_host" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$host_flags" >/dev/null
cmake --build "$work/example_host" >/dev/null
ln -s "$sdk" "$work/example_host/real"
"$work/example_host/example_host" "$work/example_host.rm"
probe "$work/example_host.rm" "audio video" 2

echo "-- C host, pkg-config --cflags --libs vantropeu"
mkdir "$work/c_host"
# shellcheck disable=SC2046,SC2086
cc -std=c99 -pedantic-errors $host_flags tests/package/c_host.c \
    $(pkg-config --cflags --libs vantropeu) -o "$work/c_host/c_host"
ln -s "$sdk" "$work/c_host/real"
"$work/c_host/c_host" "$work/c_host.rm" | tee "$work/c_host.out"
grep -q "Vantropeu $version," "$work/c_host.out" || fail "the header's version is not the package's $version"
probe "$work/c_host.rm" "video" 1

echo "-- vantropeu-record from the PATH: $(command -v vantropeu-record)"
(cd "$work" && vantropeu-record --duration 2 -o "$work/record.rm" >/dev/null)
probe "$work/record.rm" "audio video" 2

echo "-- purging:$packages"
# shellcheck disable=SC2086
apt_get purge $packages >/dev/null
installed=0
while read -r path; do
    if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/folders-before"; then
        fail "$path is left after purging the packages"
    fi
done <"$work/paths"
echo "-- the packages installed, built hosts, recorded and left nothing behind"
