# Tests of the Windows program that run under Wine (tests/e2e/windows.sh drives them).

# Frame N for a seed, as tests/frame_dump.cpp draws it on Linux: the two are compared.
add_executable(frame_dump ${CMAKE_SOURCE_DIR}/tests/frame_dump.cpp
  ${CMAKE_SOURCE_DIR}/tests/gl_window.cpp)
target_link_libraries(frame_dump PRIVATE frostlume_core frostlume_sys_win32)
set_target_properties(frame_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(frame_dump windows_data)

# Unit and GL tests of the shared code, linked with the Windows platform layer and run through
# Wine (tests/wine-test.sh) by tests/e2e/windows.sh, in the prefix and on the display it made.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/wine-test.sh)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(frostlume_sys_null STATIC ${CMAKE_SOURCE_DIR}/platform/stand_in/sys_null.cpp)
target_include_directories(frostlume_sys_null PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(frostlume_sys_null PUBLIC frostlume_media)

function(frostlume_windows_test name label sys)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE frostlume_core ${sys} gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${name} windows_data)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()
set(T ${CMAKE_SOURCE_DIR}/tests)
frostlume_windows_test(test_shell unit frostlume_sys_null ${T}/test_shell.cpp)
frostlume_windows_test(test_scene unit frostlume_sys_null ${T}/test_scene.cpp)
frostlume_windows_test(test_scroller unit frostlume_sys_null ${T}/test_scroller.cpp)
frostlume_windows_test(test_mesh unit frostlume_sys_null ${T}/test_mesh.cpp)
frostlume_windows_test(test_picture_corpus unit frostlume_sys_null ${T}/test_picture_corpus.cpp)
# Wine sees the Linux file system as drive Z:.
target_compile_definitions(test_picture_corpus PRIVATE PICTURE_CORPUS="Z:${T}/fuzz/corpus")
# (test_pictures_gl makes FIFOs and links, which Windows has not.)
foreach(gl frame_gl snowflake_gl demo_gl layers_gl legibility_gl)
  frostlume_windows_test(test_${gl} gl frostlume_sys_win32 ${T}/test_${gl}.cpp ${T}/gl_window.cpp)
endforeach()
frostlume_windows_test(test_font_gl gl frostlume_sys_win32 ${T}/test_font_gl.cpp
  ${T}/test_scroller_gl.cpp ${T}/gl_window.cpp)
