# FFmpeg's libraries as one imported target, FFmpeg::FFmpeg, found through
# pkg-config: libavformat, libavcodec, libswscale, libswresample, libavutil
# with their include directories and link flags. Every component that
# encodes, decodes or probes media links this one target.
#   find_package(FFmpeg REQUIRED)
#   target_link_libraries(<target> PRIVATE FFmpeg::FFmpeg)
if(TARGET FFmpeg::FFmpeg)
  set(FFmpeg_FOUND TRUE)
  return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  # GLOBAL: one target for the whole build, whichever folder looks first.
  pkg_check_modules(VANTROPEU_FFMPEG QUIET IMPORTED_TARGET GLOBAL
    libavformat libavcodec libswscale libswresample libavutil)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FFmpeg
  REQUIRED_VARS VANTROPEU_FFMPEG_libavformat_LIBDIR VANTROPEU_FFMPEG_FOUND
  REASON_FAILURE_MESSAGE "pkg-config finds no libavformat, libavcodec, libswscale, libswresample and libavutil (Debian: scripts/install-deps.sh)")

if(FFmpeg_FOUND)
  add_library(FFmpeg::FFmpeg ALIAS PkgConfig::VANTROPEU_FFMPEG)
endif()
