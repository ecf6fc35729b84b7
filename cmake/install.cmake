# Install rules and the Debian package (cpack -G DEB) of Brindle Alarm Clock.
# Included at the end of the top CMakeLists.txt, after GNUInstallDirs. Build a package with
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DBRINDLE_INSTALL=ON
#   cmake --build build-deb -j2 && (cd build-deb && cpack -G DEB)

set(BRINDLE_PACKAGE brindle-alarm-clock)
set(BRINDLE_APP_ID io.github.brindle.AlarmClock)
set(BRINDLE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${BRINDLE_PACKAGE})

# Debian's documentation folder carries the package's name, not the CMake project's.
if(NOT "$CACHE{CMAKE_INSTALL_DOCDIR}")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${BRINDLE_PACKAGE})
endif()
# Folders the install makes are world-readable whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The program finds its data where BRINDLE_INSTALL compiled it in; without it, the installed
# program would look in whatever directory it is started from.
if(NOT BRINDLE_INSTALL)
  install(CODE [[
    message(WARNING "BRINDLE_INSTALL is OFF: the installed brindle-alarm-clock looks for "
      "media/ in its working directory. Configure with -DBRINDLE_INSTALL=ON to install it.")
  ]])
endif()

install(TARGETS brindle-alarm-clock RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The data folder mirrors the repository: media/ and docs/icon.bmp.
set(BRINDLE_MEDIA
  BG.png colon.png cover.png second.png secondhand_cover.png arrow_up.png arrow_down.png
  light_on.png button_on.png button_off.png logo.png
  DS_DIGI.TTF LiberationSans-Bold.ttf LiberationSans-Regular.ttf
  ring.wav beep.wav
  README.md LICENSE.liberation)
list(TRANSFORM BRINDLE_MEDIA PREPEND ${PROJECT_SOURCE_DIR}/media/)
install(FILES ${BRINDLE_MEDIA} DESTINATION ${BRINDLE_DATA_DIR}/media)
install(FILES ${PROJECT_SOURCE_DIR}/docs/icon.bmp DESTINATION ${BRINDLE_DATA_DIR}/docs)

# The desktop's menu entry, its icons and the software centre's description.
install(FILES ${PROJECT_SOURCE_DIR}/docs/${BRINDLE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48x48 128x128 256x256)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/icons/hicolor/${size}/apps/${BRINDLE_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/${BRINDLE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian ships manual pages compressed with gzip -9n (no name or time stamp: the same bytes
# on every build).
set(BRINDLE_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/brindle-alarm-clock.6)
set(BRINDLE_MAN_GZ ${PROJECT_BINARY_DIR}/man/brindle-alarm-clock.6.gz)
find_program(BRINDLE_GZIP gzip)
if(NOT BRINDLE_GZIP)
  message(FATAL_ERROR "gzip not found: it compresses the manual page")
endif()
add_custom_command(OUTPUT ${BRINDLE_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${BRINDLE_GZIP} ${BRINDLE_MAN_PAGE} ${BRINDLE_MAN_GZ}
  DEPENDS ${BRINDLE_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(man-page ALL DEPENDS ${BRINDLE_MAN_GZ})
install(FILES ${BRINDLE_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# Licences. Debian looks for the package's licence in <docdir>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/media/LICENSE.liberation
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME copyright)

# --- the Debian package ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BRINDLE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brindle Productions")
set(CPACK_PACKAGE_CONTACT "Brindle Productions <clock@brindle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count-down timer and count-up stopwatch with an alarm")
# dpkg and apt show the long description's lines as they are: each stays under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Brindle Alarm Clock shows six red digits that count down from a preset time"
  "to an alarm, or count up like a stopwatch, in one small window with an analog"
  "second hand and a message panel. The preset is set with the mouse; Space"
  "starts and stops the clock, Enter switches the counting direction.")
# The package puts the files where the program was told at build time to find its data.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brindle.github.io/alarm-clock/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
