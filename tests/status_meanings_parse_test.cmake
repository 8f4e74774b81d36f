cmake_minimum_required(VERSION 3.25)
# cmake/status_meanings.cmake on small headers: it reads a well-formed table,
# and stops on one it cannot read whole, rather than leave a status out of
# the page. Run as cmake -DSOURCE_DIR=<the source tree> -DSCRATCH=<a directory>
# -P status_meanings_parse_test.cmake; with -DHEADER=<file> it prints what it
# reads from that one header.
include("${SOURCE_DIR}/cmake/status_meanings.cmake")
if(DEFINED HEADER)
  read_status_meanings("${HEADER}" status)
  foreach(number IN LISTS status_STATUSES)
    message("${number}=${status_WORDS_${number}}")
  endforeach()
  message("other=${status_UNKNOWN}")
  return()
endif()

set(constants "constexpr int success = 0;\nconstexpr int write_failed = 1;\n")
set(unknown "constexpr const char* unknown_meaning = \"never\";\n")
set(open "constexpr Meaning meanings[] = {\n")
# name, the table's lines, what it must print (or the error it must give).
set(cases
  "well formed|    {success, \"success\"},\n    {write_failed, \"not written\"},\n|0=success\n1=not written\nother=never"
  "no space after the comma|    {success,\"success\"},\n|not one {name, \"words\"}, entry"
  "two entries on a line|    {success, \"a\"}, {write_failed, \"b\"},\n|not one {name, \"words\"}, entry"
  "a name that is no status|    {succes, \"success\"},\n|names succes, which is no status"
  "an empty table||the table of meanings is empty")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 rows)
  list(GET fields 2 wanted)
  string(REPLACE "\\n" "\n" rows "${rows}")
  string(REPLACE "\\n" "\n" wanted "${wanted}")
  set(header "${SCRATCH}/status.h")
  file(WRITE "${header}" "${constants}${open}${rows}};\n${unknown}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DHEADER=${header}
            -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${err}")
  string(REGEX REPLACE "[ \n]+" " " wanted_said "${wanted}")
  string(FIND "${said}" "${wanted_said}" at)
  if(at LESS 0)
    list(APPEND failed "${name}: status ${status}, said: ${err}")
  elseif(NOT name STREQUAL "well formed" AND status EQUAL 0)
    list(APPEND failed "${name}: read without an error")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "cmake/status_meanings.cmake:\n  ${failed}")
endif()
