# The Windows package: a zip of primesplit.exe, primesplit-generate.exe, a
# README and the licence, all in one folder (named .txt, which Windows opens
# on a double click). The generator is a copy, not a link, because
# making symbolic links on Windows needs privileges that students lack.
install(TARGETS primesplit RUNTIME DESTINATION .)
install(PROGRAMS $<TARGET_FILE:primesplit> DESTINATION . RENAME primesplit-generate.exe)
install(FILES docs/README-windows.txt DESTINATION . RENAME README.txt)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_FILE_NAME primesplit-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_GENERATOR ZIP)
include(CPack)
