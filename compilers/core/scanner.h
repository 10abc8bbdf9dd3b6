#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

// One character of lookahead and no token buffer: parsers look at
// `lookahead` directly and call the scanner to consume what they expect.
// Three variants (full, spaced, bare) share this interface; each program
// links exactly one of them.

inline char lookahead;

char upcase(char c);
bool is_letter(char c);
bool is_digit(char c);
bool is_add_op(char c);
bool is_mul_op(char c);

void next_char();
Text scan_name();
std::int16_t scan_number();

// Full and spaced scanners only.
bool is_blank(char c);
void skip_blanks();
void require_token(std::string_view token);

// Bare scanner only.
void require_char(char c);

// What differs in how each variant starts, ends a token and requires a fixed
// token; frameless glue between the shared routines and the variant's own.
void start_scanner();
void finish_token();
void require(std::string_view token);
// Full and spaced: what a character of a fixed token is compared with.
char token_form(char c);
