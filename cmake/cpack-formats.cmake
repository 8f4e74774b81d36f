# Read by cpack once for each package format (CPACK_PROJECT_CONFIG_FILE).
# The .deb asks the install for Debian's additions (cmake/debian-package.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_CUSTOM_INSTALL_VARIABLES PRIMESPLIT_DEBIAN=ON)
endif()
