# Loaded after CMake's Apple platform rules (CMAKE_USER_MAKE_RULES_OVERRIDE):
# their compiler ABI probe passes -Wl,-v, which zig's linker refuses, and
# without the probe CMake knows no pointer size and GNUInstallDirs warns.
# The compiler's own -v is enough for the probe.
set(CMAKE_CXX_VERBOSE_FLAG "-v")
