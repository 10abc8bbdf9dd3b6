#pragma once

#include <array>
#include <string_view>

#include "hand_valued_cases.h"

// Every name that nasm also reads as a register, an operand size, a prefix
// or another word that changes what an operand means (found by the test in
// tests/assembler_names). Each is a variable like any other.
inline constexpr std::array<std::string_view, 76> assembler_word_names = {
    "ABS", "AH", "AL", "ASP", "AX", "BH", "BL", "BND", "BP", "BPL", "BX", "BYTE", "CH", "CL", "CS", "CX",
    "DH", "DI", "DIL", "DL", "DS", "DWORD", "DX", "EAX", "EBP", "EBX", "ECX", "EDI", "EDX", "ES", "ESI",
    "ESP", "FAR", "FS", "GS", "LOCK", "LONG", "NEAR", "NOBND", "NOSPLIT", "OSP", "OWORD", "PTR", "QWORD",
    "RAX", "RBP", "RBX", "RCX", "RDI", "RDX", "REL", "REP", "REPE", "REPNE", "REPNZ", "REPZ", "RSI", "RSP",
    "SEG", "SHORT", "SI", "SIL", "SP", "SPL", "SS", "STRICT", "TIMES", "TO", "TWORD", "WAIT", "WORD", "WRT",
    "XACQUIRE", "XRELEASE", "YWORD", "ZWORD",
};

// A progcomp program in which each of those names is read and written: the
// first is 1, each next one the one before plus 1.
ProgramCase every_assembler_word_name();
