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

  string(REGEX MATCHALL "\n +{[a-z_]+, \"[^\"\\\\]*\"}," entries "${text}")
  if(NOT entries)
    message(FATAL_ERROR "${header}: no status meanings found (one {name, \"words\"}, a line)")
  endif()
  set(statuses "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*{([a-z_]+), \"([^\"]*)\"}," "\\1" name "${entry}")
    string(REGEX REPLACE ".*{([a-z_]+), \"([^\"]*)\"}," "\\2" words "${entry}")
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
