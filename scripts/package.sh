#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the packages that host developers install, through CPack:
#   scripts/package.sh           the Debian packages libvantropeu1,
#                                libvantropeu-dev and vantropeu-record, from
#                                the native build folder (build, or
#                                $VANTROPEU_BUILD_DIR), into $build/packages
#   scripts/package.sh windows   the Windows SDK archive
#                                Vantropeu-<version>-win32.zip, from the
#                                32-bit Windows build folder (build-win, or
#                                $VANTROPEU_WIN_BUILD_DIR), into $build/packages
# Installs the Debian packages that building needs (scripts/install-deps.sh).
# CPack installs from a whole build (its preinstall step builds every
# target), so the whole tree is built first, in parallel; a build folder
# that is up to date (after scripts/test.sh) is reused as it is.
# VANTROPEU_WERROR=ON builds with warnings as errors (scripts/test-packages.sh);
# unset, the build folder keeps its own setting.
set -eu
cd "$(dirname "$0")/.."

case "${1:-debian}" in
    debian)
        # Debian packages need no Windows cross tools.
        VANTROPEU_NO_WINE=1 scripts/install-deps.sh
        build="${VANTROPEU_BUILD_DIR:-build}"
        # Under /usr, with the libraries in Debian's multiarch folder.
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
            ${VANTROPEU_WERROR:+-DVANTROPEU_WERROR="$VANTROPEU_WERROR"} >/dev/null
        cmake --build "$build" -j2
        ;;
    windows)
        scripts/install-deps.sh
        build="${VANTROPEU_WIN_BUILD_DIR:-build-win}"
        # The toolchain counts only when the folder is made; no warning after.
        cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            ${VANTROPEU_WERROR:+-DVANTROPEU_WERROR="$VANTROPEU_WERROR"} --no-warn-unused-cli >/dev/null
        cmake --build "$build" -j2
        ;;
    *)
        echo "usage: scripts/package.sh [debian|windows]" >&2
        exit 2
        ;;
esac

# Only this run's packages in the folder.
rm -rf "$build/packages"
(cd "$build" && cpack --config CPackConfig.cmake >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
for package in "$build"/packages/*.deb "$build"/packages/*.zip; do
    if [ -e "$package" ]; then echo "package: $package"; fi
done
