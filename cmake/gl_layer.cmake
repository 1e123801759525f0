# The GL 1.1 layer over OpenGL ES 2 / WebGL 1 (platform/gl_layer.cpp), and the demo's core sources
# built a second time to draw through it (FROSTLUME_GL_LAYER, see platform/gl1.h).
#   frostlume_gl_layer       the layer; natively over Mesa's libGLESv2, under emscripten over WebGL
#   frostlume_core_gl_layer  app/, assets/, scene/ as frostlume_core, drawing through the layer
# A host links both, plus its platform files (report.cpp among them: the layer reports through
# the report channel), and calls StartGlLayer() once its ES 2 / WebGL context is current.
# GL_LAYER_CORE_SOURCES names the core sources (CORE_SOURCES unless set) and GL_LAYER_GENERATED
# the generated snowflake tables (the snowflake_tables target makes them).
if(NOT DEFINED GL_LAYER_CORE_SOURCES)
  set(GL_LAYER_CORE_SOURCES ${CORE_SOURCES})
endif()
if(NOT DEFINED GL_LAYER_GENERATED)
  set(GL_LAYER_GENERATED ${GEN})
endif()

add_library(frostlume_gl_layer STATIC ${CMAKE_SOURCE_DIR}/platform/gl_layer.cpp)
target_include_directories(frostlume_gl_layer PUBLIC ${CMAKE_SOURCE_DIR})
if(NOT EMSCRIPTEN)
  pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
  target_link_libraries(frostlume_gl_layer PUBLIC PkgConfig::GLESV2)
endif()

add_library(frostlume_core_gl_layer STATIC ${GL_LAYER_CORE_SOURCES}
  ${GL_LAYER_GENERATED}/snowflake_mesh.cpp)
target_include_directories(frostlume_core_gl_layer PUBLIC ${CMAKE_SOURCE_DIR}
  ${DATA_FILES_HEADER_DIR} ${GL_LAYER_GENERATED})
target_compile_definitions(frostlume_core_gl_layer PUBLIC FROSTLUME_GL_LAYER)
target_link_libraries(frostlume_core_gl_layer PUBLIC frostlume_gl_layer)
if(TARGET snowflake_tables)
  add_dependencies(frostlume_core_gl_layer snowflake_tables)
endif()
if(NOT EMSCRIPTEN)
  # Natively the letters are still tessellated by GLU, and pictures, glyphs and sound are Linux's.
  target_link_libraries(frostlume_core_gl_layer PUBLIC frostlume_media OpenGL::GLU m)
endif()
