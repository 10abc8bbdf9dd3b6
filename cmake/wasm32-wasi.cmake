# WebAssembly for a WASI host, with Debian's clang-16, lld-16, wasi-libc and
# the wasm32 builds of libc++ and libc++abi. Used by the normal build for the
# page's programs: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(wasi_triple wasm32-wasi)

find_program(CMAKE_C_COMPILER NAMES clang-16 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-16 REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-16 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-16 REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${wasi_triple})
set(CMAKE_CXX_COMPILER_TARGET ${wasi_triple})

# wasi-libc's headers and libraries lie under /usr in the triple's folders;
# clang looks for libc++'s headers elsewhere, so they are named.
set(CMAKE_SYSROOT /usr)
set(CMAKE_CXX_FLAGS_INIT "-isystem /usr/include/${wasi_triple}/c++/v1 -fno-exceptions")
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")
# A test program cannot be run at configure time; a library is enough.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /usr/lib/${wasi_triple} /usr/include/${wasi_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
