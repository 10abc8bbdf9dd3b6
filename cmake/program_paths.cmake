# Gives a target the paths of the built compilers and their trace variants
# (PROGCOMP_PATH, ..., BARECOMP_TRACE_PATH), built before it.
function(target_program_paths target)
  foreach(program progcomp spacedcomp barecomp)
    string(TOUPPER ${program} name)
    target_compile_definitions(${target} PRIVATE
      ${name}_PATH="$<TARGET_FILE:${program}>" ${name}_TRACE_PATH="$<TARGET_FILE:${program}_trace>")
    add_dependencies(${target} ${program} ${program}_trace)
  endforeach()
endfunction()
