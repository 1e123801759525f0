# The browser's build (emcmake, Debian's emscripten; scripts/web.sh runs it): frostlume.js and
# frostlume.wasm, drawn through the GL layer over WebGL 1, with the page (web/index.html).
# The generated snowflake tables come from the native build's generators: FROSTLUME_NATIVE_BUILD
# names that build's folder (its generated/ and data/), made first by scripts/web.sh.
if(NOT FROSTLUME_NATIVE_BUILD)
  message(FATAL_ERROR "set FROSTLUME_NATIVE_BUILD to a native build folder (scripts/web.sh does)")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/core_sources.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/data_files.cmake)
set(GL_LAYER_GENERATED ${FROSTLUME_NATIVE_BUILD}/generated)
include(${CMAKE_SOURCE_DIR}/cmake/gl_layer.cmake)
# No GLU tessellator here: the letters come extruded from data/glyphs.bin.
target_compile_definitions(frostlume_core_gl_layer PUBLIC FROSTLUME_RECORDED_FONT)

include(${CMAKE_SOURCE_DIR}/cmake/platform_sources.cmake)
add_library(frostlume_browser STATIC ${PLATFORM_SOURCES} ${BROWSER_SOURCES})
target_include_directories(frostlume_browser PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(frostlume_browser PUBLIC FROSTLUME_GL_LAYER)

add_executable(frostlume web/main.cpp)
target_link_libraries(frostlume PRIVATE frostlume_core_gl_layer frostlume_browser
  frostlume_gl_layer)
# Asyncify: the demo's waits (boxes, buffer swaps, decoding) suspend the program and let the page
# run, so its blocking loop stays as it is. The heap grows for the display lists; no filesystem
# is preloaded (the host fetches the data), but the host writes into it from the page.
set(WEB_LINK_FLAGS -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  -sEXPORTED_RUNTIME_METHODS=[])
target_link_options(frostlume PRIVATE ${WEB_LINK_FLAGS})
set_target_properties(frostlume PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The site: the page, the program and the data under hashed names, in site/
# (cmake/web_site.cmake); scripts/web.sh adds their compressed copies.
set(SITE ${CMAKE_BINARY_DIR}/site)
list(TRANSFORM DATA_FILES PREPEND ${FROSTLUME_NATIVE_BUILD}/data/ OUTPUT_VARIABLE SITE_DATA_FILES)
list(APPEND SITE_DATA_FILES ${FROSTLUME_NATIVE_BUILD}/data/${DATA_GLYPHS})
set(SITE_PROGRAM_FILES ${CMAKE_BINARY_DIR}/frostlume.js ${CMAKE_BINARY_DIR}/frostlume.wasm)
list(JOIN SITE_DATA_FILES "|" SITE_DATA_LIST)
list(JOIN SITE_PROGRAM_FILES "|" SITE_PROGRAM_LIST)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${SITE} -DPAGE=${CMAKE_SOURCE_DIR}/web/index.html
    -DPROGRAM=${SITE_PROGRAM_LIST} -DDATA=${SITE_DATA_LIST}
    -P ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS frostlume ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake
    ${SITE_DATA_FILES}
  COMMENT "Putting the site together in site/" VERBATIM)
