# The end-to-end tests against the Windows build's primesplit.exe, started
# through wine.sh, and a check that it writes the same bytes as this build's
# program on the same inputs.
# wine.sh needs wine: without it, stop here rather than in every test.
find_program(WINE_PROGRAM wine REQUIRED)
set(wine ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh)
target_compile_definitions(e2e_tests PRIVATE PRIMESPLIT_BINARY="${PRIMESPLIT_WINDOWS_EXE}"
                                             PRIMESPLIT_WINDOWS_PROGRAM)
target_compile_definitions(primesplit_testkit PRIVATE PRIMESPLIT_LAUNCHER="${wine}")
add_test(NAME windows.same_output_as_linux
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/same_output_test.sh ${wine}
    ${PRIMESPLIT_WINDOWS_EXE} $<TARGET_FILE:primesplit> ${PROJECT_SOURCE_DIR}/bench/smooth_numbers.txt)
set_tests_properties(windows.same_output_as_linux PROPERTIES LABELS e2e)
