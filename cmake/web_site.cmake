# The playground's page as a folder of static files (site/ in the build):
# the page itself from tools/playground/web, the examples' menu, and the
# compilers and the compile reply as WebAssembly, which a second configure
# of this same tree builds with cmake/wasm32-wasi.cmake into wasm-build/.
# playground serves this folder; any static host can.
include(ExternalProject)
set(SITE_FOLDER ${CMAKE_BINARY_DIR}/site)

ExternalProject_Add(site_wasm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/wasm-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DBUILD_TESTING=OFF
    -DSITE_FOLDER=${SITE_FOLDER}
  INSTALL_COMMAND ""
  # The sources are this tree's: make decides what is out of date.
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD OFF)

file(GLOB_RECURSE site_page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/playground/web/*)
add_custom_command(OUTPUT ${SITE_FOLDER}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/tools/playground/web ${SITE_FOLDER}
  DEPENDS ${site_page_files}
  COMMENT "Copying the page into site/"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${SITE_FOLDER}/index.html site_wasm site_examples_json)
