# Reads the meanings of the exit statuses from src/status.h, their one source,
# for the pieces that are not C++: the web page and the README's check.
#
# read_status_meanings(HEADER PREFIX) sets, in the caller's scope,
#   PREFIX_STATUSES      the statuses that have a meaning, in the header's order
#   PREFIX_WORDS_<N>     the meaning of status N
#   PREFIX_UNKNOWN       the words for any other status
# and stops with an error when the table cannot be read.
function(read_status_meanings header prefix)
  file(READ "${header}" text)
  # Without the semicolon, which would split CMake's list.
  string(REGEX MATCHALL "constexpr int [a-z_]+ = [0-9]+" constants "${text}")
  foreach(constant IN LISTS constants)
    string(REGEX REPLACE "constexpr int ([a-z_]+) = ([0-9]+)" "\\1;\\2" pair "${constant}")
    list(GET pair 0 name)
    list(GET pair 1 number)
    set(number_of_${name} ${number})
  endforeach()

  # The table's lines, from "meanings[] = {" to "};": each must be one entry,
  # so that an entry written another way stops the build instead of
  # vanishing from the page.
  string(FIND "${text}" "meanings[] = {\n" begin)
  if(begin LESS 0)
    message(FATAL_ERROR "${header}: no table \"meanings[] = {\"")
  endif()
  string(SUBSTRING "${text}" ${begin} -1 table)
  string(FIND "${table}" "\n};" end)
  string(SUBSTRING "${table}" 0 ${end} table)
  string(REPLACE ";" "," table "${table}")
  string(REPLACE "\n" ";" lines "${table}")
  list(POP_FRONT lines)
  if(NOT lines)
    message(FATAL_ERROR "${header}: the table of meanings is empty")
  endif()
  set(statuses "")
  foreach(entry IN LISTS lines)
    if(NOT entry MATCHES "^ +{([a-z_]+), \"([^\"\\\\]*)\"},$")
      message(FATAL_ERROR "${header}: not one {name, \"words\"}, entry: ${entry}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(words "${CMAKE_MATCH_2}")
    if(NOT DEFINED number_of_${name})
      message(FATAL_ERROR "${header}: the meaning \"${words}\" names ${name}, which is no status")
    endif()
    list(APPEND statuses ${number_of_${name}})
    set(${prefix}_WORDS_${number_of_${name}} "${words}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_STATUSES ${statuses} PARENT_SCOPE)

  if(NOT text MATCHES "unknown_meaning = \"([^\"\\\\]*)\";")
    message(FATAL_ERROR "${header}: no unknown_meaning found")
  endif()
  set(${prefix}_UNKNOWN "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
