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
    # Optimised for speed: a compile in the page must be quick; the size
    # stays well inside the first load's budget.
    -DCMAKE_BUILD_TYPE=Release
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

# The page's editor: CodeMirror from npm, its modules installed with npm ci
# into the build tree and bundled by esbuild into one minified ES module.
find_program(NODE_EXECUTABLE node)
find_program(NPM_EXECUTABLE npm)
if(NOT NODE_EXECUTABLE OR NOT NPM_EXECUTABLE)
  message(FATAL_ERROR "The playground's page bundles its editor (CodeMirror, from npm) with esbuild: "
    "install node and npm (on Debian: apt-get install nodejs npm), or configure with -DWITH_TOOLS=OFF for the compilers alone.")
endif()
set(editor_source ${PROJECT_SOURCE_DIR}/tools/playground/editor)
set(editor_build ${CMAKE_BINARY_DIR}/editor)
file(MAKE_DIRECTORY ${editor_build})
set(editor_modules_stamp ${editor_build}/node_modules/.package-lock.json)
add_custom_command(OUTPUT ${editor_modules_stamp}
  COMMAND ${CMAKE_COMMAND} -E copy ${editor_source}/package.json ${editor_source}/package-lock.json ${editor_build}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${editor_build}
  DEPENDS ${editor_source}/package.json ${editor_source}/package-lock.json
  COMMENT "Installing the editor's modules from npm"
  VERBATIM)
add_custom_command(OUTPUT ${SITE_FOLDER}/codemirror.js
  COMMAND ${CMAKE_COMMAND} -E copy ${editor_source}/codemirror.js ${editor_source}/bundle.mjs ${editor_build}
  COMMAND ${NODE_EXECUTABLE} bundle.mjs codemirror.js ${SITE_FOLDER}/codemirror.js
  WORKING_DIRECTORY ${editor_build}
  DEPENDS ${editor_modules_stamp} ${editor_source}/codemirror.js ${editor_source}/bundle.mjs
  COMMENT "Bundling the editor into site/codemirror.js"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${SITE_FOLDER}/index.html ${SITE_FOLDER}/codemirror.js)
add_dependencies(site site_wasm)
