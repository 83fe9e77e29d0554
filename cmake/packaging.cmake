# SPDX-License-Identifier: LGPL-2.1-or-later
# Packages through CPack (scripts/package.sh runs it):
#   Linux: four Debian packages, dependencies computed from the binaries
#     libvantropeu<soversion>  the library              (component runtime)
#     vantropeu-producer       our producer SDK, the real/ folder that hosts
#                              link beside them         (component producer)
#     libvantropeu-dev         headers, .so link, package files, example;
#                              depends on the producer SDK, which the
#                              package files name       (component development)
#     vantropeu-record         the recorder             (component recorder)
#   The producer SDK and the recorder are packaged when they are built.
#   Windows: one ZIP archive, the SDK a Windows host developer unpacks:
#     the library with its import library, headers, package files, the
#     example host built and its source, the C interface's documentation.
set(VANTROPEU_PACKAGE_MAINTAINER "Vantropeu maintainers <maintainers@vantropeu.invalid>" CACHE STRING
  "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME vantropeu)
set(CPACK_PACKAGE_VENDOR Vantropeu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Vantropeu-${PROJECT_VERSION}-win32)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_COMPONENTS_ALL runtime development examples)
  # The archive unpacks into one folder named like the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  # Paths written into the package files (vantropeu.pc) hold as installed.
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  if(producer IN_LIST VANTROPEU_PRODUCER_FOLDERS)
    list(APPEND CPACK_COMPONENTS_ALL producer)
  endif()
  if(recorder IN_LIST VANTROPEU_PRODUCER_FOLDERS)
    list(APPEND CPACK_COMPONENTS_ALL recorder)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTROPEU_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The recorder links the library of the runtime package, built here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # Hosts packaged for Debian get "libvantropeu1 (>= <version>)" from dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  get_target_property(soversion Vantropeu SOVERSION)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvantropeu${soversion})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "library turning live raw media into RealMedia files
Vantropeu takes what a screen or camera recorder captures, 32-bit RGB
frames and 16-bit PCM stereo audio at 44100 Hz, pushed from one thread per
stream, and has a producer SDK encode it into a RealMedia file. The SDK is
loaded at run time from the \"real\" folder beside the host executable.
.
This package holds the shared library.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvantropeu-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "library turning live raw media into RealMedia files - development files
Vantropeu takes what a screen or camera recorder captures, 32-bit RGB
frames and 16-bit PCM stereo audio at 44100 Hz, and has a producer SDK
loaded at run time encode it into a RealMedia file.
.
This package holds what a host is built with: the headers (vantropeu.h for
C++ hosts, vantropeu_c.h for hosts in C), the CMake package
(find_package(Vantropeu), target Vantropeu::Vantropeu), the pkg-config file
(vantropeu), the C interface's documentation and the example host's
source. It brings our producer SDK (vantropeu-producer), whose folder the
package files name for a host to link as its real/ folder.")

  set(CPACK_DEBIAN_PRODUCER_PACKAGE_NAME vantropeu-producer)
  set(CPACK_DEBIAN_PRODUCER_PACKAGE_SECTION libs)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vantropeu-producer.prerm.in ${PROJECT_BINARY_DIR}/package/producer/prerm
    @ONLY)
  set(CPACK_DEBIAN_PRODUCER_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/producer/prerm)
  set(CPACK_DEBIAN_PRODUCER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PRODUCER_DESCRIPTION
    "Vantropeu's producer SDK, writing RealMedia files through FFmpeg
The producer SDK that the Vantropeu library loads at run time from the
\"real\" folder beside a host executable: encsession.so, which encodes
through FFmpeg's libraries and writes the RealMedia file itself, and its
audience definitions, laid out as the library loads them.
.
A host links this folder as real/ beside its executable; the package files
of libvantropeu-dev name it (pkg-config --variable=producer_sdk_dir
vantropeu, Vantropeu_PRODUCER_SDK_DIR of the CMake package).")

  set(CPACK_DEBIAN_RECORDER_PACKAGE_NAME vantropeu-record)
  set(CPACK_DEBIAN_RECORDER_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_RECORDER_DESCRIPTION
    "record a test pattern, a media file or the X11 screen into RealMedia
vantropeu-record records its built-in test pattern (moving bars, frame
counter, time code, 1 kHz tone), a media file or an X11 screen into a
RealMedia file through the Vantropeu library and its own producer SDK
(vantropeu-producer), which writes RealMedia files through FFmpeg's
libraries.")
endif()

# The licence (LICENSE, LGPL-2.1-or-later) travels with every package: as
# each Debian package's copyright file, and at the top of the Windows
# archive.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT runtime)
else()
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
      RENAME copyright COMPONENT ${component})
  endforeach()
endif()

# A host developer gets the producer SDK that the package files name.
set(development_depends runtime)
if(producer IN_LIST CPACK_COMPONENTS_ALL)
  list(APPEND development_depends producer)
endif()

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Library")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS ${development_depends})
if(WIN32)
  cpack_add_component(examples DISPLAY_NAME "Example host" DEPENDS runtime)
else()
  cpack_add_component(producer DISPLAY_NAME "Our producer SDK")
  cpack_add_component(recorder DISPLAY_NAME "Recorder" DEPENDS runtime producer)
endif()
