# Run at the end of the install, only when cpack makes the .deb
# (cmake/cpack-formats.cmake sets PRIMESPLIT_DEBIAN): turns the install
# tree into what Debian requires, and nothing more. The manual pages are
# compressed, the licence becomes a machine-readable copyright file, the
# changelog comes from CHANGELOG.md, and lintian learns why primesplit is
# linked statically. The install tree itself keeps plain pages and LICENSE.
# The install(CODE) that includes this file sets the PRIMESPLIT_* paths.
if(NOT PRIMESPLIT_DEBIAN)
  return()
endif()

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(doc "${root}/${PRIMESPLIT_DOCDIR}")

function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

# gzip -n keeps no name or time stamp, as lintian asks.
function(compress file)
  run_or_fail(gzip -9nf "${file}")
endfunction()

# The copyright file in the format of copyright-format/1.0, with LICENSE's
# notice and its text (Debian calls the MIT licence "Expat").
function(write_copyright license output)
  file(READ "${license}" text)
  if(NOT text MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${license}: no line \"Copyright (c) ...\" followed by the text")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  string(REPLACE "\n\n" "\n.\n" body "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " body "${body}")
  file(WRITE "${output}"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: primesplit\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holders}\n"
       "License: Expat\n"
       " ${body}\n")
endfunction()

file(GLOB pages "${root}/${PRIMESPLIT_MANDIR}/man1/*.1")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

write_copyright("${doc}/LICENSE" "${doc}/copyright")
file(REMOVE "${doc}/LICENSE")

run_or_fail(sh "${PRIMESPLIT_SOURCE_DIR}/cmake/debian-changelog.sh"
            "${PRIMESPLIT_SOURCE_DIR}/CHANGELOG.md" "${PRIMESPLIT_PACKAGE}"
            "${PRIMESPLIT_DEBIAN_REVISION}" "${PRIMESPLIT_MAINTAINER}"
            OUTPUT_FILE "${doc}/changelog.Debian")
compress("${doc}/changelog.Debian")

file(WRITE "${root}/share/lintian/overrides/${PRIMESPLIT_PACKAGE}"
     "# primesplit is the reference that students diff their programs against:\n"
     "# linked statically, it gives the same bytes and statuses on every system\n"
     "# and release, with no shared library of the system in between, and the\n"
     "# same executable runs from the .tar.gz on any Linux.\n"
     "${PRIMESPLIT_PACKAGE}: statically-linked-binary [usr/bin/primesplit]\n")
