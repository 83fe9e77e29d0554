#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs the Debian 12 packages that building and testing Vantropeu needs.
# Safe to run again: packages already present are skipped by apt-get.
# Beside the build's own: the players and tools the reader tests open our
# files with (mpv, VLC, mkvmerge) and the font the quality benchmark draws
# its desktop's text in.
set -eu

need_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages="build-essential cmake pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libavdevice-dev libavfilter-dev ffmpeg
  libx11-dev xvfb x11-utils pulseaudio pulseaudio-utils
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libgstreamer1.0-dev
  mpv vlc-bin vlc-plugin-base mkvtoolnix
  fonts-dejavu-core
  g++-mingw-w64-i686 mingw-w64-i686-dev
  clang-format"

wine_packages="wine wine32:i386"

missing=""
for p in $packages; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done

if [ "${VANTROPEU_NO_WINE:-0}" != "1" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        need_sudo dpkg --add-architecture i386
    fi
    for p in $wine_packages; do
        dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
    done
fi

if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    need_sudo apt-get update -qq
    need_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
