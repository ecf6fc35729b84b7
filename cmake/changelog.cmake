# Writes the Debian changelog of the package from the releases in the metainfo:
#   cmake -DOUTPUT=file -DPACKAGE=name -DMAINTAINER="Name <address>" -P changelog.cmake
# Each release is an entry of its own, its paragraphs and list items the entry's items.
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)

set(WIDTH 78) # Debian's tools show changelog lines as they are: under 80 columns

# TEXT as lines of at most WIDTH columns, the first after "  * ", the others after "    ".
function(wrap_item text result)
  string(REPLACE " " ";" words "${text}")
  set(out "")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER WIDTH AND NOT line MATCHES "^ *\\*?$")
      string(APPEND out "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  set(${result} "${out}${line}\n" PARENT_SCOPE)
endfunction()

set(changelog "")
list(LENGTH BRINDLE_RELEASES count)
math(EXPR last "${count} - 2")
foreach(index RANGE 0 ${last} 2)
  list(GET BRINDLE_RELEASES ${index} version)
  math(EXPR next "${index} + 1")
  list(GET BRINDLE_RELEASES ${next} date)
  brindle_date_epoch(${date} epoch)
  # The release's day in the format Debian's changelog wants, at midnight UTC.
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(APPEND changelog "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
  string(REGEX REPLACE "\n$" "" items "${BRINDLE_RELEASE_${version}}")
  string(REPLACE "\n" ";" items "${items}")
  foreach(item IN LISTS items)
    wrap_item("${item}" lines)
    string(APPEND changelog "${lines}")
  endforeach()
  string(APPEND changelog "\n -- ${MAINTAINER}  ${stamp}\n\n")
endforeach()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
file(WRITE ${OUTPUT} "${changelog}")
