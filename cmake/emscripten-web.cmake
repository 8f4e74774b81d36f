# Builds for the web page with emscripten: includes emscripten's own
# toolchain file, found beside the emcc on PATH (Debian's package or an
# emsdk checkout), and adds what the page's build needs on top.
find_program(EMCC_PROGRAM emcc REQUIRED)
file(REAL_PATH "${EMCC_PROGRAM}" emcc_real_path)
get_filename_component(emscripten_root "${emcc_real_path}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# The vector types of the trial division become wasm SIMD instructions.
set(CMAKE_CXX_FLAGS_INIT "-msimd128")

# Debian's emscripten 3.1.6 runs its JavaScript optimiser with node, which
# finds acorn and terser only in Debian's node module directory.
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env "NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")
