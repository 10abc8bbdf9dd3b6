#pragma once

#include <cstdint>
#include <string_view>

// Code templates of all arithmetic, for a one-register stack machine: AX
// holds the latest value, the machine stack the pending left operands.

void gen_clear();
void gen_load_constant(std::int16_t n);
void gen_load_variable(std::string_view name);
void gen_push();
void gen_pop_add();
void gen_pop_subtract();
void gen_pop_multiply();
void gen_pop_divide();
void gen_store(std::string_view name);
