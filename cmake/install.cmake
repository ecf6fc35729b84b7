# Install rules and the Debian package (cpack -G DEB) of Brindle Alarm Clock.
# Included at the end of the top CMakeLists.txt, after GNUInstallDirs. Install with the
# standard steps (the installed program finds its data from its own place, for any prefix):
#   cmake -S . -B build-install -DCMAKE_INSTALL_PREFIX=~/.local
#   cmake --build build-install -j2 && cmake --install build-install
# Build a package with
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb -j2 && (cd build-deb && cpack -G DEB)

set(BRINDLE_PACKAGE brindle-alarm-clock)
set(BRINDLE_APP_ID io.github.brindle.AlarmClock)
set(BRINDLE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${BRINDLE_PACKAGE})
set(BRINDLE_MAINTAINER "Brindle Productions <clock@brindle.invalid>")

# Debian's documentation folder carries the package's name, not the CMake project's.
if(NOT "$CACHE{CMAKE_INSTALL_DOCDIR}")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${BRINDLE_PACKAGE})
endif()
# Folders the install makes are world-readable whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS brindle-alarm-clock RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the compiler's name and the
# .note section, as Debian's dh_strip does.
find_program(BRINDLE_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${BRINDLE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brindle-alarm-clock\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The data folder holds what the program opens, as the repository does: media/ and
# docs/icon.bmp. What describes the media goes with the documentation.
set(BRINDLE_MEDIA
  BG.png colon.png cover.png second.png secondhand_cover.png arrow_up.png arrow_down.png
  light_on.png button_on.png button_off.png logo.png
  controls.png controls_pressed.png controls_dimmed.png lamp_label.png help_card.png
  DS_DIGI.TTF LiberationSans-Bold.ttf LiberationSans-Regular.ttf
  ring.wav beep.wav)
list(TRANSFORM BRINDLE_MEDIA PREPEND ${PROJECT_SOURCE_DIR}/media/)
install(FILES ${BRINDLE_MEDIA} DESTINATION ${BRINDLE_DATA_DIR}/media)
install(FILES ${PROJECT_SOURCE_DIR}/docs/icon.bmp DESTINATION ${BRINDLE_DATA_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/media/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME README.media.md)

# The desktop's menu entry, its icons and the software centre's description.
install(FILES ${PROJECT_SOURCE_DIR}/docs/${BRINDLE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48x48 128x128 256x256)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/icons/hicolor/${size}/apps/${BRINDLE_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/${BRINDLE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The session bus starts the clock for the menu entry (DBusActivatable) with the entry's
# options; the bus needs the program's absolute path, so a moved tree keeps the old one.
set(BRINDLE_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/brindle-alarm-clock)
configure_file(${PROJECT_SOURCE_DIR}/docs/${BRINDLE_APP_ID}.service.in
  ${PROJECT_BINARY_DIR}/dbus/${BRINDLE_APP_ID}.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dbus/${BRINDLE_APP_ID}.service
  DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)

# Debian ships manual pages and changelogs compressed with gzip -9n (no name or time stamp:
# the same bytes on every build).
find_program(BRINDLE_GZIP gzip)
if(NOT BRINDLE_GZIP)
  message(FATAL_ERROR "gzip not found: it compresses the manual page and the changelog")
endif()
set(BRINDLE_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/brindle-alarm-clock.1)
set(BRINDLE_MAN_GZ ${PROJECT_BINARY_DIR}/man/brindle-alarm-clock.1.gz)
add_custom_command(OUTPUT ${BRINDLE_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${BRINDLE_GZIP} ${BRINDLE_MAN_PAGE} ${BRINDLE_MAN_GZ}
  DEPENDS ${BRINDLE_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(man-page ALL DEPENDS ${BRINDLE_MAN_GZ})
install(FILES ${BRINDLE_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The changelog, written from the releases in the metainfo.
set(BRINDLE_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${BRINDLE_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${BRINDLE_CHANGELOG} -DPACKAGE=${BRINDLE_PACKAGE}
    "-DMAINTAINER=${BRINDLE_MAINTAINER}" -P ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
  COMMAND ${BRINDLE_GZIP} -9nf ${BRINDLE_CHANGELOG}
  DEPENDS ${BRINDLE_METAINFO} ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    ${PROJECT_SOURCE_DIR}/cmake/release.cmake
  COMMENT "Writing the changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${BRINDLE_CHANGELOG}.gz)
install(FILES ${BRINDLE_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian looks for the licences in <docdir>/copyright, in its machine-readable format.
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian reports of the package and is so on purpose, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/docs/lintian/${BRINDLE_PACKAGE}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# --- the Debian package ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BRINDLE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brindle Productions")
set(CPACK_PACKAGE_CONTACT ${BRINDLE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count-down timer and count-up stopwatch with an alarm")
# dpkg and apt show the long description's lines as they are: each stays under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Brindle Alarm Clock shows six red digits that count down from a preset time"
  "to an alarm, or count up like a stopwatch, in one small window with an analog"
  "second hand and a message panel. The preset is set with the mouse; Space"
  "starts and stops the clock, Enter switches the counting direction.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brindle.github.io/alarm-clock/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Liberation fonts are Debian's own: the package links to them instead of a copy.
# libsndfile reads MP3 from 1.1.0 on, which the library's symbols do not tell.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation (>= 1:1.07.4), libsndfile1 (>= 1.1.0)")
set(CPACK_BRINDLE_DATA_DIR ${BRINDLE_DATA_DIR})
set(CPACK_BRINDLE_FONTS_DIR ${CMAKE_INSTALL_DATADIR}/fonts/truetype/liberation)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_fonts.cmake)
# The same bytes from every build of a commit: every time in the archives is the last
# commit's (see cmake/package_time.cmake); the file order, owners and modes are fixed.
set(CPACK_BRINDLE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BRINDLE_RELEASE_EPOCH ${BRINDLE_RELEASE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_time.cmake)

include(CPack)
