# The project's releases have one home: the <releases> of the AppStream metainfo, newest first.
# The project's version and release date come from there, and so does the Debian changelog
# (cmake/changelog.cmake), so the three always agree. Included before project(), and by the
# changelog script.

set(BRINDLE_METAINFO ${CMAKE_CURRENT_LIST_DIR}/../docs/io.github.brindle.AlarmClock.metainfo.xml)

# Seconds since the epoch at midnight UTC of DATE (YYYY-MM-DD), by the proleptic Gregorian
# calendar (days counted from 0000-03-01, so that leap days end a year).
function(brindle_date_epoch date result)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a YYYY-MM-DD date: '${date}'")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
                  + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${result} ${seconds} PARENT_SCOPE)
endfunction()

# Every release of the metainfo, newest first, as "VERSION;DATE" pairs in BRINDLE_RELEASES,
# and each one's text in BRINDLE_RELEASE_<VERSION>: its paragraphs and list items, one a line.
function(brindle_read_releases)
  file(READ ${BRINDLE_METAINFO} metainfo)
  string(REGEX MATCHALL "<release [^>]*>.*</release>" blocks "${metainfo}")
  string(REPLACE "</release>" "</release>;" blocks "${blocks}")
  set(releases "")
  foreach(block IN LISTS blocks)
    if(NOT block MATCHES "<release version=\"([^\"]+)\" date=\"([^\"]+)\"")
      continue()
    endif()
    set(version ${CMAKE_MATCH_1})
    list(APPEND releases ${version} ${CMAKE_MATCH_2})
    string(REGEX MATCHALL "<(p|li)>[^<]*</(p|li)>" items "${block}")
    set(text "")
    foreach(item IN LISTS items)
      string(REGEX REPLACE "</?(p|li)>" "" item "${item}")
      string(REGEX REPLACE "[ \t\r\n]+" " " item "${item}")
      string(STRIP "${item}" item)
      string(REPLACE "&lt;" "<" item "${item}")
      string(REPLACE "&gt;" ">" item "${item}")
      string(REPLACE "&quot;" "\"" item "${item}")
      string(REPLACE "&apos;" "'" item "${item}")
      string(REPLACE "&amp;" "&" item "${item}")
      string(APPEND text "${item}\n")
    endforeach()
    set(BRINDLE_RELEASE_${version} "${text}" PARENT_SCOPE)
  endforeach()
  if(NOT releases)
    message(FATAL_ERROR "no <release version=... date=...> in ${BRINDLE_METAINFO}")
  endif()
  set(BRINDLE_RELEASES "${releases}" PARENT_SCOPE)
endfunction()

brindle_read_releases()
list(GET BRINDLE_RELEASES 0 BRINDLE_RELEASE_VERSION)
list(GET BRINDLE_RELEASES 1 BRINDLE_RELEASE_DATE)
brindle_date_epoch(${BRINDLE_RELEASE_DATE} BRINDLE_RELEASE_EPOCH)
