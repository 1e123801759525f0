# The Windows program: the demo's shared code with the Win32 and WGL host, cross-built with
# mingw-w64 (cmake/mingw-w64.cmake) and linked statically, so that frostlume.exe needs only what
# every Windows has. TurboJPEG, FreeType, libmpg123 and Mesa's GLU come from Debian's sources of
# the versions the Linux build links (scripts/windows-deps.sh), so the pictures, the letters and
# the music come out the same. The generators cannot run here: the mesh tables, the pictures and
# the music come from a native build of the same source. scripts/windows.sh does all of it.
set(FROSTLUME_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
  "A native build of the same source, whose generators made the mesh, the pictures and the music")
set(FROSTLUME_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH
  "Where scripts/windows-deps.sh installed the static libraries")
set(FROSTLUME_FONT_FILE /usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf CACHE
  FILEPATH "The face the Linux build finds for \"Courier New\", shipped beside the program")

set(NATIVE_GEN ${FROSTLUME_NATIVE_BUILD}/generated)
set(NATIVE_DATA ${FROSTLUME_NATIVE_BUILD}/data)
include(${CMAKE_SOURCE_DIR}/cmake/data_files.cmake)
foreach(needed ${NATIVE_GEN}/snowflake_mesh.cpp ${NATIVE_DATA}/${DATA_MUSIC}
    ${FROSTLUME_WINDOWS_DEPS}/lib/libturbojpeg.a ${FROSTLUME_FONT_FILE})
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "${needed} is missing: build with scripts/windows.sh")
  endif()
endforeach()

add_compile_options(-Wall -Wextra -Wshadow)
# The same bytes from a build in any folder at any time: the folders are mapped out of the
# objects (the last map is tried first), and the linker writes no time stamp into the program.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
  -ffile-prefix-map=${FROSTLUME_NATIVE_BUILD}=native -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
add_link_options(LINKER:--no-insert-timestamp)
# C99 formatting in printf and friends, as on Linux.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# Only system libraries are imported: no libstdc++, libgcc or winpthread DLL to ship.
add_link_options(-static)

set(DEPS ${FROSTLUME_WINDOWS_DEPS})
add_library(frostlume_win_libs INTERFACE)
# Our GLU's header first: mingw's own lacks the tessellator's callback type.
target_include_directories(frostlume_win_libs SYSTEM INTERFACE ${DEPS}/include ${DEPS}/include/freetype2)
target_compile_definitions(frostlume_win_libs INTERFACE MPG123_NO_LARGENAME)
target_link_libraries(frostlume_win_libs INTERFACE ${DEPS}/lib/libturbojpeg.a
  ${DEPS}/lib/libfreetype.a ${DEPS}/lib/libmpg123.a ${DEPS}/lib/libGLU.a opengl32 gdi32 user32
  winmm shlwapi)

set(WIN_DATA ${CMAKE_BINARY_DIR}/data)
set(WIN_DATA_FILES)
foreach(name ${DATA_FILES})
  add_custom_command(OUTPUT ${WIN_DATA}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${NATIVE_DATA}/${name} ${WIN_DATA}/${name}
    DEPENDS ${NATIVE_DATA}/${name})
  list(APPEND WIN_DATA_FILES ${WIN_DATA}/${name})
endforeach()
add_custom_command(OUTPUT ${WIN_DATA}/LiberationMono-Regular.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${FROSTLUME_FONT_FILE} ${WIN_DATA}/LiberationMono-Regular.ttf
  DEPENDS ${FROSTLUME_FONT_FILE})
list(APPEND WIN_DATA_FILES ${WIN_DATA}/LiberationMono-Regular.ttf)
add_custom_target(windows_data ALL DEPENDS ${WIN_DATA_FILES})

include(${CMAKE_SOURCE_DIR}/cmake/core_sources.cmake)
add_library(frostlume_core STATIC ${CORE_SOURCES} ${NATIVE_GEN}/snowflake_mesh.cpp)
target_include_directories(frostlume_core PUBLIC ${CMAKE_SOURCE_DIR} ${DATA_FILES_HEADER_DIR}
  ${NATIVE_GEN})
target_link_libraries(frostlume_core PUBLIC frostlume_media)

include(${CMAKE_SOURCE_DIR}/cmake/platform_sources.cmake)
add_library(frostlume_media STATIC ${PLATFORM_SOURCES} ${DESKTOP_SOURCES} ${WINDOWS_SOURCES})
target_include_directories(frostlume_media PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(frostlume_media PUBLIC frostlume_win_libs)

add_library(frostlume_sys_win32 STATIC ${WINDOWS_WINDOW_SOURCES})
target_include_directories(frostlume_sys_win32 PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(frostlume_sys_win32 PUBLIC frostlume_media frostlume_win_libs)

# The application manifest (per-monitor DPI awareness, the Windows versions it supports), linked
# in as a resource by windres.
enable_language(RC)
set(FROSTLUME_MANIFEST ${CMAKE_BINARY_DIR}/resources/frostlume.exe.manifest)
configure_file(${CMAKE_SOURCE_DIR}/dist/frostlume.exe.manifest.in ${FROSTLUME_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/frostlume.rc.in ${CMAKE_BINARY_DIR}/resources/frostlume.rc
  @ONLY)
add_executable(frostlume WIN32 desktop/main.cpp ${CMAKE_BINARY_DIR}/resources/frostlume.rc)
target_link_libraries(frostlume PRIVATE frostlume_core frostlume_sys_win32)
set_target_properties(frostlume PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(frostlume windows_data)

if(FROSTLUME_TESTS)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/tests/windows.cmake)
endif()

# --- The zip a Windows user unpacks: frostlume.exe, data\, LICENSE and README.txt -------------
set(FROSTLUME_FONT_LICENCE /usr/share/doc/fonts-liberation/copyright CACHE FILEPATH
  "The font's copyright and licence")
set(ZIP_NAME frostlume-${PROJECT_VERSION}-windows-x64)
set(ZIP_STAGE ${CMAKE_BINARY_DIR}/zip/${ZIP_NAME})
# The zip's entries in one order, dated from SOURCE_DATE_EPOCH, with fixed modes and no owner.
find_program(PYTHON3 python3 HINTS /usr/bin REQUIRED)
# Text files with Windows line ends.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
file(READ ${FROSTLUME_FONT_LICENCE} fontLicence)
file(READ /usr/share/common-licenses/GPL-2 gpl2)
string(CONCAT licence "${licence}"
  "\n\n-----------------------------------------------------------------------------\n"
  "data\\LiberationMono-Regular.ttf: the Liberation Mono font, from Debian's fonts-liberation\n"
  "package, unchanged, under its own licence:\n\n" "${fontLicence}"
  "\n\n-----------------------------------------------------------------------------\n"
  "The GNU General Public License, version 2, which the font's licence names:\n\n" "${gpl2}")
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/zip/LICENSE "${licence}")
configure_file(${CMAKE_SOURCE_DIR}/dist/windows-readme.txt.in ${CMAKE_BINARY_DIR}/zip/README.in @ONLY)
file(READ ${CMAKE_BINARY_DIR}/zip/README.in readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_BINARY_DIR}/zip/README.txt "${readme}")

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZIP_STAGE}/data
  COMMAND ${CMAKE_STRIP} -o ${ZIP_STAGE}/frostlume.exe $<TARGET_FILE:frostlume>
  COMMAND ${CMAKE_COMMAND} -E copy ${WIN_DATA_FILES} ${ZIP_STAGE}/data/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/zip/LICENSE ${CMAKE_BINARY_DIR}/zip/README.txt
    ${ZIP_STAGE}/
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/zip_folder.py ${CMAKE_BINARY_DIR}/${ZIP_NAME}.zip
    ${ZIP_STAGE}
  DEPENDS frostlume ${WIN_DATA_FILES} ${CMAKE_BINARY_DIR}/zip/LICENSE
    ${CMAKE_BINARY_DIR}/zip/README.txt ${CMAKE_SOURCE_DIR}/cmake/zip_folder.py
  COMMENT "Packing ${ZIP_NAME}.zip")
add_custom_target(windows_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${ZIP_NAME}.zip)
