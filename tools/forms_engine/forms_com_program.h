#pragma once

#include <string>
#include <variant>

#include "listing_refusal.h"
#include "run_listing.h"

// The DOS .COM program that asmrun --com makes of a listing, byte for byte,
// made without nasm: the listing's code from the page's assembler between
// the start and the ending asmrun wraps it in (see com_program.h), those
// two as nasm assembled them, with their addresses moved to where this
// listing puts their labels. Refuses what build_com_program refuses, with
// the same outcomes and messages; max_steps and max_trace_steps play no part.
std::variant<std::string, ListingRefusal> forms_com_program(const ListingRun& run);
