# SPDX-License-Identifier: LGPL-2.1-or-later
# The system libraries behind the platform layer's drawing calls: the real
# USER, GDI and DrawDib libraries on Windows, Xlib elsewhere.
if(WIN32)
  target_link_libraries(vantropeu_core PUBLIC user32 gdi32 msvfw32)
else()
  find_package(X11 REQUIRED)
  target_link_libraries(vantropeu_core PUBLIC X11::X11)
endif()
