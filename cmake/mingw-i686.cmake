# SPDX-License-Identifier: LGPL-2.1-or-later
# Cross-compiles for 32-bit Windows with Debian's i686 mingw-w64 toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under Wine (scripts/test-windows.sh sets up its prefix).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VANTROPEU_WINE wine)
  if(VANTROPEU_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTROPEU_WINE})
  endif()
endif()
