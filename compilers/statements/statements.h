#pragma once

#include <string_view>

#include "text.h"

// "NONAME" until a PROGRAM header names the program.
inline Text program_name;

// The next first word of a statement, or the empty text, consuming
// nothing, at a ";".
Text scan_keyword();
// One statement whose first word, when not empty, has been read already.
void compile_statement(std::string_view keyword);
// The statements up to END; the caller has consumed BEGIN.
void compile_block();
void compile_if();
void compile_while();
void compile_repeat();
// name ":=" expression, the name read already.
void compile_assign(std::string_view name);
