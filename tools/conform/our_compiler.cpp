/*
 * Chooses the built path by name, BARECOMP_PATH for any but progcomp and spacedcomp, and passes it
 * to our_program.
 */
#include "our_compiler.h"

#include "our_programs.h"

std::string our_compiler(const std::string& program)
{
    const char* const built = program == "progcomp" ? PROGCOMP_PATH : program == "spacedcomp" ? SPACEDCOMP_PATH : BARECOMP_PATH;
    return our_program(built, program, ONEPASS_BUILD_FOLDER);
}
