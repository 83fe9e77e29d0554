# SPDX-License-Identifier: LGPL-2.1-or-later
# What a host developer installs: the library with its headers, the CMake
# package (Vantropeu::Vantropeu), the pkg-config file, the example host's
# source and the C interface's documentation; on Windows also the example
# host built. Components: runtime (the library), development (the rest),
# examples (the built example host, Windows only).
include(CMakePackageConfigHelpers)

install(TARGETS Vantropeu EXPORT VantropeuTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/vantropeu.h
  ${PROJECT_SOURCE_DIR}/include/vantropeu_c.h
  ${PROJECT_SOURCE_DIR}/include/vantropeu_types.h
  ${VANTROPEU_GENERATED_INCLUDE_DIR}/vantropeu_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT VantropeuTargets NAMESPACE Vantropeu::
  DESTINATION ${VANTROPEU_INSTALL_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VantropeuConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VantropeuConfig.cmake
  INSTALL_DESTINATION ${VANTROPEU_INSTALL_CMAKE_DIR}
  PATH_VARS VANTROPEU_INSTALL_REAL_DIR)
# A host built for another major version, or for another word size, is refused.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VantropeuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/VantropeuConfig.cmake
  ${PROJECT_BINARY_DIR}/package/VantropeuConfigVersion.cmake
  DESTINATION ${VANTROPEU_INSTALL_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  # Each folder relative to the one that holds the file (vantropeu.pc.in
  # says why).
  set(pc_dir ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH VANTROPEU_PC_PREFIX_FROM_PC_DIR ${pc_dir} ${CMAKE_INSTALL_PREFIX})
  file(RELATIVE_PATH VANTROPEU_PC_LIBDIR_FROM_PC_DIR ${pc_dir} ${CMAKE_INSTALL_FULL_LIBDIR})
  file(RELATIVE_PATH VANTROPEU_PC_INCLUDEDIR_FROM_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
  file(RELATIVE_PATH VANTROPEU_PC_REAL_DIR_FROM_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${VANTROPEU_INSTALL_FULL_REAL_DIR})
  # CMake ends a path to a folder above with a slash.
  string(REGEX REPLACE "/$" "" VANTROPEU_PC_PREFIX_FROM_PC_DIR "${VANTROPEU_PC_PREFIX_FROM_PC_DIR}")
  string(REGEX REPLACE "/$" "" VANTROPEU_PC_LIBDIR_FROM_PC_DIR "${VANTROPEU_PC_LIBDIR_FROM_PC_DIR}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vantropeu.pc.in ${PROJECT_BINARY_DIR}/package/vantropeu.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/vantropeu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endif()

# The example host: its source, buildable on its own against the installed
# package (examples/CMakeLists.txt), and on Windows the program itself.
install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/example_host.cpp
  DESTINATION ${VANTROPEU_INSTALL_EXAMPLES_DIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/docs/c-interface.md
  DESTINATION ${VANTROPEU_INSTALL_DOC_DIR} COMPONENT development)
if(WIN32)
  install(TARGETS example_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT examples)
  # The layout a Windows host provides, at the top of the SDK archive.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows_sdk_readme.txt.in ${PROJECT_BINARY_DIR}/package/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.txt DESTINATION . COMPONENT development)
endif()
