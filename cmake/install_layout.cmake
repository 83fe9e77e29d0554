# SPDX-License-Identifier: LGPL-2.1-or-later
# Where an installation puts each part, following GNUInstallDirs:
#   <libdir>/libVantropeu.so.<version>, <includedir>/vantropeu*.h
#   <libdir>/vantropeu/               a host's folder: the recorder with our
#     vantropeu-record                producer SDK laid out beside it, as the
#     real/tools/encsession.so        library looks for it (the SDK is a
#     real/plugins, real/codecs       component of its own, which other
#     real/common/audiences.txt       hosts link to as their real/ folder)
#   <bindir>/vantropeu-record         a symbolic link to the recorder
#   <libdir>/cmake/Vantropeu, <libdir>/pkgconfig   the package files
#   <docdir>/examples                 the example host's source
# The Windows SDK archive has README.txt, bin/, lib/, include/, doc/ and
# examples/ at its top.
include(GNUInstallDirs)

set(VANTROPEU_INSTALL_HOST_DIR ${CMAKE_INSTALL_LIBDIR}/vantropeu)
set(VANTROPEU_INSTALL_FULL_HOST_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/vantropeu)
set(VANTROPEU_INSTALL_REAL_DIR ${VANTROPEU_INSTALL_HOST_DIR}/real)
set(VANTROPEU_INSTALL_FULL_REAL_DIR ${VANTROPEU_INSTALL_FULL_HOST_DIR}/real)
set(VANTROPEU_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantropeu)
if(WIN32)
  set(VANTROPEU_INSTALL_DOC_DIR doc)
  set(VANTROPEU_INSTALL_EXAMPLES_DIR examples)
else()
  set(VANTROPEU_INSTALL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(VANTROPEU_INSTALL_EXAMPLES_DIR ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# A program that loads our producer SDK from real/ beside itself: installed
# into the host folder, with a relative symbolic link in <bindir> so that it
# runs from the PATH. The library finds the executable's folder through the
# link (/proc/self/exe names the file linked to).
#   vantropeu_install_host_program(<target> COMPONENT <component>)
function(vantropeu_install_host_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  install(TARGETS ${target} RUNTIME DESTINATION ${VANTROPEU_INSTALL_HOST_DIR} COMPONENT ${arg_COMPONENT})

  # The library sits in <libdir>, the folder above; the loader searches it
  # by itself when <libdir> is a system folder.
  if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    set_property(TARGET ${target} PROPERTY INSTALL_RPATH "$ORIGIN/..")
  endif()

  # Made in the build tree and installed as a link (install keeps links).
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  file(RELATIVE_PATH to_host_dir ${CMAKE_INSTALL_FULL_BINDIR} ${VANTROPEU_INSTALL_FULL_HOST_DIR})
  set(link_dir ${CMAKE_CURRENT_BINARY_DIR}/bindir-links)
  file(MAKE_DIRECTORY ${link_dir})
  file(CREATE_LINK ${to_host_dir}/${name} ${link_dir}/${name} SYMBOLIC)
  install(FILES ${link_dir}/${name} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${arg_COMPONENT})
endfunction()
