# The WebAssembly build, configured by the normal build (cmake/web_site.cmake)
# with the WASI toolchain: the compilers, their trace variants and the
# programs the page computes its replies with, each put into the site folder
# by add_site_wasm.
set(SITE_FOLDER "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where add_site_wasm puts the programs")
set(site_wasm_folder "${SITE_FOLDER}/wasm")

# Warnings as in the normal build, but not as errors: this build is made on
# every machine the tools are built on, whatever clang it has.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
# clang's wasm32-wasi has no C++ exceptions; the JSON library then ends the
# program where it would throw, so its callers check first.
# Its libc++ has no file system either.
add_compile_definitions(JSON_NOEXCEPTION JSON_HAS_FILESYSTEM=0 JSON_HAS_EXPERIMENTAL_FILESYSTEM=0)
# The modelled stack stops the compilers long before the real one ends: the
# deepest nesting it allows (the depth rows, some 230 levels) needs a small
# part of 1 MiB here. Each run's instance takes it afresh, so it is kept small.
add_link_options(-Wl,-z,stack-size=1048576)
# Optimised across the libraries at link time: the compile reply's calls
# between them (the trace reader, its events' handler, the JSON) are inlined,
# and the page's programs come out smaller.
add_compile_options(-flto)
add_link_options(-flto)

# Copies the program's .wasm into the site's wasm/ folder whenever it is built.
function(add_site_wasm target)
  set(placed ${site_wasm_folder}/${target}.wasm)
  add_custom_command(OUTPUT ${placed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site_wasm_folder}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${placed}
    DEPENDS ${target} $<TARGET_FILE:${target}>
    VERBATIM)
  add_custom_target(site_${target} ALL DEPENDS ${placed})
endfunction()

add_subdirectory(compilers)
foreach(program progcomp spacedcomp barecomp)
  add_site_wasm(${program}_trace)
endforeach()
add_subdirectory(tools/character_classes)
add_subdirectory(tools/c_escapes)
add_subdirectory(tools/diagnostics)
add_subdirectory(tools/engine)
add_subdirectory(tools/forms_engine)
add_subdirectory(tools/playground)
