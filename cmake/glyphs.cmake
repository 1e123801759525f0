# The scene font's extruded glyphs as a data file (data/glyphs.bin), for the browser's build,
# which has no GLU tessellator: made on request (target glyphs) by the demo's own font code.
add_executable(glyphgen EXCLUDE_FROM_ALL tools/glyphgen/glyphgen.cpp)
target_link_libraries(glyphgen PRIVATE frostlume_core)
add_custom_command(OUTPUT ${DATA}/${DATA_GLYPHS}
  COMMAND glyphgen ${DATA}/${DATA_GLYPHS}
  DEPENDS glyphgen
  COMMENT "Recording the scene font's glyphs")
add_custom_target(glyphs DEPENDS ${DATA}/${DATA_GLYPHS})
