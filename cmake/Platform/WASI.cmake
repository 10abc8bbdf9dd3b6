# CMake knows no WASI platform of its own: a system with no shared libraries,
# whose programs are .wasm modules.
include(Platform/Generic)
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")
