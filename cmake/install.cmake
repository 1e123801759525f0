# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build folder gives frostlume_<version>_amd64.deb).
include(GNUInstallDirs)

# Where the installed program looks for its data when neither the working directory nor the
# program's own folder has it: fixed at build time from the prefix.
set(FROSTLUME_DATA_ROOT ${CMAKE_INSTALL_FULL_DATADIR}/frostlume)
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/linux/data_root_linux.cpp PROPERTIES
  COMPILE_DEFINITIONS FROSTLUME_DATA_ROOT="${FROSTLUME_DATA_ROOT}")
set(FROSTLUME_BINARY ${CMAKE_INSTALL_FULL_BINDIR}/frostlume)
set(FROSTLUME_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})

# The project's home page, named by the package and the AppStream file only when a release sets
# it; the AppStream file's screenshot is the README's picture published there
# (HOMEPAGE/screenshot.jpg).
set(FROSTLUME_HOMEPAGE "" CACHE STRING
  "The project's home page (https://...), empty for none: the package and the AppStream file name it")
set(FROSTLUME_METAINFO_LINKS "")
if(FROSTLUME_HOMEPAGE)
  if(NOT FROSTLUME_HOMEPAGE MATCHES "^https?://[^ <>&\"]+$")
    message(FATAL_ERROR "FROSTLUME_HOMEPAGE is \"${FROSTLUME_HOMEPAGE}\": "
      "give an http(s) address")
  endif()
  string(REGEX REPLACE "/+$" "" homepage "${FROSTLUME_HOMEPAGE}")
  string(CONCAT FROSTLUME_METAINFO_LINKS
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The snowflake, the scrolling letters and the logo over the aurora</caption>\n"
    "      <image>${homepage}/screenshot.jpg</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n"
    "  <url type=\"homepage\">${FROSTLUME_HOMEPAGE}</url>")
endif()

set(DIST ${CMAKE_SOURCE_DIR}/dist)
configure_file(${DIST}/frostlume.desktop.in ${GEN}/frostlume.desktop @ONLY)
configure_file(${DIST}/frostlume.metainfo.xml.in ${GEN}/io.github.frostlume.frostlume.metainfo.xml
  @ONLY)
configure_file(${DIST}/frostlume.6.in ${GEN}/frostlume.6 @ONLY)
configure_file(${DIST}/frostlume-capture.1.in ${GEN}/frostlume-capture.1 @ONLY)
# The package's changelog names the version it is for: the project's own.
file(STRINGS ${DIST}/changelog changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^frostlume \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/changelog starts with \"${changelogTop}\": its newest entry must be "
    "for version ${PROJECT_VERSION}")
endif()
# Debian keeps manual pages and changelogs compressed; -n leaves out the name and time, so the
# bytes repeat.
set(compressed)
foreach(page frostlume.6 frostlume-capture.1 changelog)
  set(source ${GEN}/${page})
  if(page STREQUAL changelog)
    set(source ${DIST}/changelog)
  endif()
  add_custom_command(OUTPUT ${GEN}/${page}.gz
    COMMAND gzip -9n -c ${source} > ${GEN}/${page}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${page}")
  list(APPEND compressed ${GEN}/${page}.gz)
endforeach()
add_custom_target(manual ALL DEPENDS ${compressed})

install(TARGETS frostlume RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(file ${DATA_FILES})
  install(FILES ${DATA}/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/frostlume/data)
endforeach()
install(FILES ${GEN}/frostlume.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GEN}/io.github.frostlume.frostlume.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/frostlume.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${GEN}/frostlume.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${GEN}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The capture program, when the build has it.
if(TARGET frostlume-capture)
  install(TARGETS frostlume-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${GEN}/frostlume-capture.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The package installs into the prefix the program was built for, so that it finds its data; a
# Debian package belongs in /usr, so it is made only from a build for that prefix
# (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package-check.cmake)
set(CPACK_PACKAGE_NAME frostlume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "The Frostlume developers <frostlume@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual demo for the turn of the year")
# The long description goes into the package as it stands here, line by line: Debian wants its
# lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Frostlume asks whether to run fullscreen, opens an 800 x 600 OpenGL window
and then loops its own music while it draws an endless winter night: an
aurora backdrop, a spinning, environment-mapped snowflake, sixty solid
letters scrolling a greeting on a wave, a trembling logo and 512 falling
flakes. Escape or closing the window ends it.

frostlume-capture films the demo with its music into a video file, with no
display needed.

The program, its pictures and its music are under the MIT licence.]])
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not games: Debian keeps the programs of that section in /usr/games, which is not on root's PATH;
# a real-time graphics demo with its programs in /usr/bin is graphics.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships programs stripped (debugging symbols belong in a separate package).
set(CPACK_STRIP_FILES ON)
# The letters are cut from Liberation Mono; the question box draws with X's core fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-base")
if(FROSTLUME_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FROSTLUME_HOMEPAGE}")
endif()
include(CPack)
