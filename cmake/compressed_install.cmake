# Installed files that Debian keeps compressed: manual pages and the
# changelog. Each is compressed at build time with gzip -9n, which leaves
# the name and the time out of the header, so a file always compresses to
# the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Installs FILE (relative to the calling folder) as FILE.gz in DESTINATION.
function(install_compressed file destination)
  cmake_path(ABSOLUTE_PATH file OUTPUT_VARIABLE source)
  cmake_path(GET source FILENAME name)
  set(copy ${CMAKE_BINARY_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(compressed_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

# Installs a manual page such as man/progcomp.1 in the section its name ends in.
function(install_manual_page page)
  cmake_path(GET page EXTENSION LAST_ONLY section)
  string(SUBSTRING ${section} 1 -1 section)
  install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
