# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Every time cpack writes into the
# package (the archive members, their files, the gzip headers) is SOURCE_DATE_EPOCH: when the
# builder has not set it, the time of the last commit of the sources, or without git the day
# of the newest release. Two builds of one commit then give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_BRINDLE_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch ${CPACK_BRINDLE_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
