#pragma once

#include <string>
#include <string_view>

#include "listing_bytes.h"

// The listing lines of each code template, written out once for the tests.

inline const std::string clear = instr("XOR   AX,AX");
inline const std::string push = instr("PUSH  AX");
inline const std::string pop_add = instr("POP   BX") + instr("ADD   AX,BX");
inline const std::string pop_subtract = instr("POP   BX") + instr("SUB   BX,AX") + instr("MOV   AX,BX");
inline const std::string pop_multiply = instr("POP   BX") + instr("MUL   BX");
inline const std::string pop_divide = instr("MOV   BX,AX") + instr("XOR   DX,DX") + instr("POP   AX") + instr("DIV   BX");

inline std::string load_constant(int n)
{
    return instr("MOV   AX," + std::to_string(n));
}

inline std::string load(std::string_view name)
{
    return instr("MOV   AX,[" + std::string{name} + "]");
}

inline std::string store(std::string_view name)
{
    return instr("MOV   [" + std::string{name} + "],AX");
}

inline std::string label_name(int number)
{
    return "L" + std::to_string(number);
}

inline std::string jump(std::string_view target)
{
    return instr("JMP   " + std::string{target});
}

// The test of AX: a conditional jump over the jump to the target.
inline std::string branch_false(std::string_view target, std::string_view skip)
{
    return instr("OR    AX,AX") + instr("JNZ   " + std::string{skip}) + jump(target) + label(skip);
}
