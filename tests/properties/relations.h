#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "language_generator.h"

// The properties that relate runs. Each returns an empty string when the
// property holds, otherwise what broke it, and each checks every run it makes
// with run_fault as well.

// How many runs of the program the checks have made so far.
std::size_t runs_of(std::string_view program);

// One run, checked for its ending and the shape of its output.
std::string single_run_fault(std::string_view program, std::string_view input);

// A fault unless the run ends with the whole listing, without error.
std::string compile_fault(std::string_view program, std::string_view input);

// barecomp and spacedcomp write the same bytes for an input without blanks,
// except that spacedcomp's ':=' is barecomp's ':' or '='.
std::string bare_spaced_difference(std::string_view input);

// progcomp on "BEGIN A; END." writes the comment line, spacedcomp's listing
// of A and the exit sequence. An assignment from the generator (whole) must
// compile and give exactly that; any other input gives spacedcomp's listing
// followed by the exit sequence or an error report.
std::string embedding_difference(std::string_view assignment, bool whole);

// Letters in other cases, or blanks moved, change nothing.
std::string variant_difference(std::string_view program, std::string_view input,
                               const std::vector<std::string>& variants);

// A program that compiles, cut at every position, gives a prefix of its
// listing followed by one error report (or its whole listing, when only
// blanks were cut from after the period). A cut that ends in blanks is held
// to the shape of its output only.
std::string truncation_difference(std::string_view input);
// The same for one cut, given the listing of the whole program.
std::string cut_difference(std::string_view input, std::string_view full_listing, std::size_t length);

// Every property that applies to an arbitrary input of the program.
std::string saved_input_fault(std::string_view program, std::string_view input, Rng& rng);
