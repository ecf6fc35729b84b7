# Run by cpack on the installed tree before it packs (CPACK_PRE_BUILD_SCRIPTS): the package
# uses Debian's copies of the Liberation fonts (fonts-liberation, a dependency; the same bytes
# as ours), so the two font files become relative links to them, as Debian's policy asks of
# packaged fonts.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(media "${root}/${CPACK_BRINDLE_DATA_DIR}/media")
file(RELATIVE_PATH fonts "${media}" "${root}/${CPACK_BRINDLE_FONTS_DIR}")
foreach(font LiberationSans-Bold.ttf LiberationSans-Regular.ttf)
  if(NOT EXISTS "${media}/${font}" OR IS_SYMLINK "${media}/${font}")
    message(FATAL_ERROR "${media}/${font} is not the installed font file")
  endif()
  file(REMOVE "${media}/${font}")
  file(CREATE_LINK "${fonts}/${font}" "${media}/${font}" SYMBOLIC)
endforeach()
