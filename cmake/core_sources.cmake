# The demo's shared core (app/, assets/, scene/), every host's: CORE_SOURCES, by name. The desktop
# builds it as frostlume_core; cmake/gl_layer.cmake builds it again against the GL layer (the
# browser's build, cmake/web.cmake, and the layer's native tests).
set(CORE_SOURCES
  app/demo.cpp app/loading.cpp app/main_loop.cpp app/view.cpp app/window.cpp
  assets/music.cpp assets/picture_loader.cpp assets/textures.cpp
  scene/backdrop.cpp scene/clock.cpp scene/frame.cpp scene/logo.cpp scene/outline_font.cpp
  scene/outline_font_file.cpp
  scene/particles.cpp scene/random.cpp scene/scroller.cpp scene/snowflake.cpp
  scene/tables/scroll_text.cpp)
list(TRANSFORM CORE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
