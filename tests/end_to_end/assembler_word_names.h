#pragma once

#include "hand_valued_cases.h"

// A progcomp program in which each name that the assembler also reads as a
// register, an operand size, a prefix or another operand word is read and
// written: the first is 1, each next one the one before plus 1.
ProgramCase every_assembler_word_name();
