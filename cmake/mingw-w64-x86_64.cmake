# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 g++ (package
# g++-mingw-w64-x86-64-posix): the same GCC 12 as the Linux build, so the
# same warnings hold, and GoogleTest builds from Debian's sources with it.
# The posix variant's C++ library is complete (GCC 12's win32 variant has
# no std::thread or std::mutex); linked statically, it needs no DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# GoogleTest's project also enables C.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable, the test programs too, carries its C++ runtime inside,
# so that it runs without MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
