# The platform's sources by folder, by name (CONVENTIONS.md, "Platform code", draws the map):
#   PLATFORM_SOURCES        platform/          every host's shared implementations
#   DESKTOP_SOURCES         platform/desktop/  the libraries the Linux and Windows builds share
#   LINUX_SOURCES           platform/linux/    the Linux programs' services (the demo, the capture)
#   LINUX_WINDOW_SOURCES    platform/linux/    the demo's window on SDL over X11, its display guard
#   WINDOWS_SOURCES         platform/windows/  the Windows program's services
#   WINDOWS_WINDOW_SOURCES  platform/windows/  its window on Win32 and WGL
#   BROWSER_SOURCES         platform/browser/  the page's program, window and services
# The offscreen window and film (platform/offscreen/) and the stand-in window (platform/stand_in/)
# are named where they are built.
set(PLATFORM_SOURCES calendar.cpp picture.cpp report.cpp sys_common.cpp)
list(TRANSFORM PLATFORM_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/)
set(DESKTOP_SOURCES glyphs_ft.cpp picture_tj.cpp sound_file_mpg123.cpp sound_prefetch.cpp)
list(TRANSFORM DESKTOP_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/desktop/)
set(LINUX_SOURCES data_root_linux.cpp font_file_fc.cpp process_posix.cpp sound_mixer.cpp)
list(TRANSFORM LINUX_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/linux/)
set(LINUX_WINDOW_SOURCES sys_sdl.cpp display_guard_x11.cpp)
list(TRANSFORM LINUX_WINDOW_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/linux/)
set(WINDOWS_SOURCES data_root_win32.cpp font_file_win32.cpp process_win32.cpp sound_waveout.cpp)
list(TRANSFORM WINDOWS_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/windows/)
set(WINDOWS_WINDOW_SOURCES sys_win32.cpp)
list(TRANSFORM WINDOWS_WINDOW_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/windows/)
set(BROWSER_SOURCES data_root_browser.cpp frame_pace.cpp picture_browser.cpp process_browser.cpp
  sound_webaudio.cpp sys_emscripten.cpp)
list(TRANSFORM BROWSER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/platform/browser/)
