# SPDX-License-Identifier: LGPL-2.1-or-later
# FFmpeg's libraries as imported targets, found through pkg-config, for
# every component that encodes, decodes or probes media:
#   FFmpeg::FFmpeg       libavformat, libavcodec, libswscale, libswresample
#                        and libavutil, with their include directories and
#                        link flags
#   FFmpeg::<component>  one more library each, only where it is asked for
#                        (avdevice, avfilter), so that nothing else links it
#   find_package(FFmpeg REQUIRED [COMPONENTS avdevice ...])
#   target_link_libraries(<target> PRIVATE FFmpeg::FFmpeg [FFmpeg::avdevice])
find_package(PkgConfig QUIET)

# <name>: the pkg-config prefix and target name; the rest: its modules.
# GLOBAL: one target for the whole build, whichever folder asks first.
macro(_vantropeu_ffmpeg_target name)
  if(NOT TARGET PkgConfig::VANTROPEU_FFMPEG_${name} AND PKG_CONFIG_FOUND)
    pkg_check_modules(VANTROPEU_FFMPEG_${name} QUIET IMPORTED_TARGET GLOBAL ${ARGN})
  endif()
  if(TARGET PkgConfig::VANTROPEU_FFMPEG_${name})
    set(FFmpeg_${name}_FOUND TRUE)
    if(NOT TARGET FFmpeg::${name})
      add_library(FFmpeg::${name} ALIAS PkgConfig::VANTROPEU_FFMPEG_${name})
    endif()
  else()
    set(FFmpeg_${name}_FOUND FALSE)
  endif()
endmacro()

_vantropeu_ffmpeg_target(FFmpeg libavformat libavcodec libswscale libswresample libavutil)
foreach(component IN LISTS FFmpeg_FIND_COMPONENTS)
  _vantropeu_ffmpeg_target(${component} lib${component})
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FFmpeg
  REQUIRED_VARS VANTROPEU_FFMPEG_FFmpeg_libavformat_LIBDIR FFmpeg_FFmpeg_FOUND
  HANDLE_COMPONENTS
  REASON_FAILURE_MESSAGE "pkg-config finds not all of FFmpeg's libraries asked for (Debian: scripts/install-deps.sh)")
