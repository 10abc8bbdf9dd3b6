# Stops the configure, naming the Debian packages to install, when a library
# or program the chosen build needs is missing; a bare compiler build needs
# none of them.
set(missing_packages "")
macro(require_package found package)
  if(NOT ${found})
    list(APPEND missing_packages ${package})
  endif()
endmacro()

if(WITH_TOOLS)
  find_package(PkgConfig QUIET)
  require_package(PKG_CONFIG_FOUND pkg-config)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(UNICORN QUIET unicorn)
  endif()
  require_package(UNICORN_FOUND libunicorn-dev)
  find_library(HTTPLIB_LIBRARY cpp-httplib)
  require_package(HTTPLIB_LIBRARY libcpp-httplib-dev)
  find_package(nlohmann_json QUIET)
  require_package(nlohmann_json_FOUND nlohmann-json3-dev)
  # asmrun starts the assembler at run time; its tests need it.
  find_program(NASM_EXECUTABLE nasm)
  require_package(NASM_EXECUTABLE nasm)
  # The page's WebAssembly (cmake/wasm32-wasi.cmake).
  find_program(WASI_CLANG clang++-16)
  require_package(WASI_CLANG clang-16)
  find_program(WASI_LINKER wasm-ld-16)
  require_package(WASI_LINKER lld-16)
  find_program(WASI_ARCHIVER llvm-ar-16)
  require_package(WASI_ARCHIVER llvm-16)
  foreach(wasi_file_and_package
      "/usr/include/wasm32-wasi/stdio.h|wasi-libc"
      "/usr/lib/wasm32-wasi/libc++.a|libc++-16-dev-wasm32"
      "/usr/lib/wasm32-wasi/libc++abi.a|libc++abi-16-dev-wasm32"
      "/usr/lib/llvm-16/lib/clang/16/lib/wasi/libclang_rt.builtins-wasm32.a|libclang-rt-16-dev-wasm32")
    string(REPLACE "|" ";" wasi_pair "${wasi_file_and_package}")
    list(GET wasi_pair 0 wasi_file)
    list(GET wasi_pair 1 wasi_package)
    if(NOT EXISTS ${wasi_file})
      list(APPEND missing_packages ${wasi_package})
    endif()
  endforeach()
endif()
if(BUILD_TESTING)
  find_package(GTest QUIET)
  require_package(GTest_FOUND libgtest-dev)
  # The package test checks the Debian package with it.
  find_program(LINTIAN_EXECUTABLE lintian)
  require_package(LINTIAN_EXECUTABLE lintian)
endif()

if(missing_packages)
  list(JOIN missing_packages " " package_names)
  message(FATAL_ERROR
    "This build needs Debian packages that are not installed: ${package_names}\n"
    "Install them (as root): apt-get install ${package_names}\n"
    "or build the compilers alone: -DWITH_TOOLS=OFF -DBUILD_TESTING=OFF")
endif()
