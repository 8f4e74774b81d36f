# Assembles the web page in SITE_DIR from the page's sources in SOURCE_DIR
# and the emscripten MODULE (a script defining createPrimesplit):
#   primesplit-run.mjs    the module and run.js, exporting runPrimesplit
#   primesplit-worker.js  the module, run.js and worker.js inside one
#                         function, which the page turns into a worker
#                         (a file:// page may start no worker from a file)
#   page.js, index.html   with the exit statuses' meanings from STATUS_HEADER
#   style.css, copied.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/status_meanings.cmake")
file(READ "${MODULE}" module)
file(READ "${SOURCE_DIR}/run.js" run)
file(READ "${SOURCE_DIR}/worker.js" worker)
set(generated "// Generated from primesplit's web/ directory and its WebAssembly build.\n")

file(MAKE_DIRECTORY "${SITE_DIR}")
file(WRITE "${SITE_DIR}/primesplit-run.mjs"
     "${generated}${module}\n${run}\nexport { runPrimesplit };\n")
file(WRITE "${SITE_DIR}/primesplit-worker.js"
     "${generated}function primesplitWorker() {\n${module}\n${run}\n${worker}}\n")

# page.js holds the placeholders STATUS_MEANINGS (a Map's entries) and
# UNKNOWN_STATUS_MEANING, index.html a STATUS_MEANING_<N> for each status.
read_status_meanings("${STATUS_HEADER}" status)
file(READ "${SOURCE_DIR}/page.js" page)
file(READ "${SOURCE_DIR}/index.html" html)
if(NOT page MATCHES "STATUS_MEANINGS" OR NOT page MATCHES "UNKNOWN_STATUS_MEANING")
  message(FATAL_ERROR "web/page.js: no STATUS_MEANINGS or UNKNOWN_STATUS_MEANING to fill in")
endif()
set(entries "")
foreach(number IN LISTS status_STATUSES)
  list(APPEND entries "[${number}, '${status_WORDS_${number}}']")
  string(REPLACE "STATUS_MEANING_${number}" "${status_WORDS_${number}}" html "${html}")
endforeach()
list(JOIN entries ", " entries)
string(REPLACE "UNKNOWN_STATUS_MEANING" "'${status_UNKNOWN}'" page "${page}")
string(REPLACE "STATUS_MEANINGS" "[${entries}]" page "${page}")
if(html MATCHES "STATUS_MEANING_[0-9]*")
  message(FATAL_ERROR "web/index.html: ${CMAKE_MATCH_0} is no status in ${STATUS_HEADER}")
endif()
file(WRITE "${SITE_DIR}/page.js" "${page}")
file(WRITE "${SITE_DIR}/index.html" "${html}")
file(COPY_FILE "${SOURCE_DIR}/style.css" "${SITE_DIR}/style.css" ONLY_IF_DIFFERENT)
