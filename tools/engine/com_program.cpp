#include "com_program.h"

#include <algorithm>

#include "assembler.h"
#include "listing_lines.h"
#include "reserved_names.h"

namespace {

// Our labels hold lower-case letters and underscores, which no listing's
// label (L and digits) or variable (upper-case letters) does.
//
// The stack gets the 64K segment after the program's, so that no run of
// pushes can reach the code or the variables, as on asmrun's machine.
constexpr std::string_view start = R"(	CLD
	MOV   AX,CS
	ADD   AX,1000h
	MOV   BX,AX
	ADD   BX,1000h
	CMP   BX,[2]          ; word 2 of the program segment prefix: the segment past our memory
	JBE   dos_stack_fits
	MOV   SI,dos_no_memory
	CALL  dos_print
	MOV   AX,4C07h
	INT   21h
dos_stack_fits:
	CLI                   ; no interrupt between the two moves
	MOV   SS,AX
	MOV   SP,0FFFEh
	STI
	MOV   AX,3500h
	INT   21h
	MOV   [dos_old_vector],BX
	MOV   [dos_old_vector+2],ES
	MOV   AX,2500h
	MOV   DX,dos_division_fault
	INT   21h
)";

constexpr std::string_view exit_jump = "\tJMP   dos_finish";

// The tables after the ending hold, for each DIV of the listing, its offset
// and its line number; for each variable, the address of its text "NAME="
// and the address of its word.
constexpr std::string_view ending = R"(dos_finish:
	CALL  dos_show_variables
	MOV   AL,0
dos_exit:
	PUSH  AX
	PUSH  DS
	LDS   DX,[dos_old_vector]
	MOV   AX,2500h
	INT   21h
	POP   DS
	POP   AX
	MOV   AH,4Ch
	INT   21h
dos_division_fault:
	STI                   ; entered as by INT, with interrupts off
	PUSH  CS
	POP   DS
	POP   BP              ; the DIV's offset (on an 8086, the next instruction's)
	MOV   SI,dos_by_zero
	OR    BX,BX           ; the divisor of the listing's DIV BX
	JZ    dos_fault_named
	MOV   SI,dos_too_large
dos_fault_named:
	PUSH  SI
	MOV   SI,dos_fault
	CALL  dos_print
	MOV   DI,dos_divisions
dos_next_division:
	CMP   DI,dos_divisions_end
	JAE   dos_fault_placed
	MOV   AX,[DI]
	CMP   AX,BP
	JE    dos_division_found
	ADD   AX,2
	CMP   AX,BP
	JE    dos_division_found
	ADD   DI,4
	JMP   dos_next_division
dos_division_found:
	MOV   SI,dos_at_line
	CALL  dos_print
	MOV   AX,[DI+2]
	CALL  dos_print_unsigned
dos_fault_placed:
	POP   SI
	CALL  dos_print
	CALL  dos_show_variables
	MOV   AL,5
	JMP   dos_exit
dos_show_variables:
	MOV   DI,dos_variables
dos_next_variable:
	CMP   DI,dos_variables_end
	JAE   dos_shown
	MOV   SI,[DI]
	CALL  dos_print
	MOV   BX,[DI+2]
	MOV   AX,[BX]
	PUSH  AX
	CALL  dos_print_unsigned
	MOV   DL,' '
	CALL  dos_put
	POP   AX
	OR    AX,AX
	JNS   dos_not_negative
	PUSH  AX
	MOV   DL,'-'
	CALL  dos_put
	POP   AX
	NEG   AX
dos_not_negative:
	CALL  dos_print_unsigned
	MOV   SI,dos_line_end
	CALL  dos_print
	ADD   DI,4
	JMP   dos_next_variable
dos_shown:
	RET
dos_print_unsigned:
	MOV   BX,10
	XOR   CX,CX
dos_next_digit:
	XOR   DX,DX
	DIV   BX
	PUSH  DX
	INC   CX
	OR    AX,AX
	JNZ   dos_next_digit
dos_put_digit:
	POP   DX
	ADD   DL,'0'
	CALL  dos_put
	LOOP  dos_put_digit
	RET
dos_print:
	LODSB
	OR    AL,AL
	JZ    dos_printed
	MOV   DL,AL
	CALL  dos_put
	JMP   dos_print
dos_printed:
	RET
dos_put:
	MOV   AH,2
	INT   21h
	RET
dos_old_vector: DW 0,0
dos_fault: DB 'division fault',0
dos_at_line: DB ' at listing line ',0
dos_by_zero: DB ': division by zero',13,10,0
dos_too_large: DB ': quotient too large',13,10,0
dos_no_memory: DB 'not enough memory for the stack',13,10,0
dos_line_end: DB 13,10,0
)";

// The program is loaded at 100h and runs on DOS's stack at the top of its
// segment until it sets up its own; what an interrupt pushes there before
// then must not reach it.
constexpr std::size_t largest_program = 0xFF00 - code_start - 0x100;

// The line number of each DIV of the listing -> its offset. Before the
// offsets are known each is written as 0: the table's size is the same
// either way, so nothing moves when they are filled in.
using Divisions = std::map<int, std::uint16_t>;

std::string source_of(const std::vector<std::string_view>& lines, const Divisions& division_at,
                      const std::set<std::string>& variables, const std::map<std::string, std::uint16_t>& inputs)
{
    std::string source{source_head};
    source.append(start);
    for (const std::string_view line : lines)
        source.append(line == exit_call ? std::string{exit_jump} : assembler_form(line)).append("\n");
    source.append(ending);
    source.append("dos_divisions:\n");
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == division) {
            const int number = static_cast<int>(i) + 1;
            const auto offset = division_at.find(number);
            source.append("\tDW    " + std::to_string(offset == division_at.end() ? 0 : offset->second) + "," +
                          std::to_string(number) + "\n");
        }
    source.append("dos_divisions_end:\ndos_variables:\n");
    std::size_t number = 0;
    for (const std::string& name : variables)
        source.append("\tDW    dos_name_" + std::to_string(number++) + ",$" + name + "\n");
    source.append("dos_variables_end:\n");
    number = 0;
    for (const std::string& name : variables) {
        source.append("dos_name_" + std::to_string(number++) + ": DB '" + name + "=',0\n");
        const auto input = inputs.find(name);
        source.append(data_word(name, input == inputs.end() ? 0 : input->second));
    }
    return source;
}

Divisions divisions_in(const std::vector<std::string_view>& lines, const NasmOutput& nasm, int head_lines)
{
    Divisions division_at;
    for (const auto& [offset, number] : instruction_lines(nasm.listing_file, head_lines, lines.size()))
        if (lines[static_cast<std::size_t>(number) - 1] == division) division_at.emplace(number, offset);
    return division_at;
}

}  // namespace

ComBuild build_com_program(const ListingRun& run, const AssemblerWatch& watch)
{
    const std::vector<std::string_view> lines = split_lines(run.listing);
    std::set<std::string> variables = variables_of(lines);
    if (auto refusal = refusal_of(run.listing, lines)) return {.refusal = std::move(refusal)};
    const int head_lines = static_cast<int>(std::count(source_head.begin(), source_head.end(), '\n') +
                                            std::count(start.begin(), start.end(), '\n'));
    const auto assembled = [&](const Divisions& division_at) {
        return assemble_source(source_of(lines, division_at, variables, run.inputs), head_lines, lines.size(),
                               watch);
    };
    // The first time tells where each DIV is.
    auto output = assembled({});
    if (const auto* nasm = std::get_if<NasmOutput>(&output)) output = assembled(divisions_in(lines, *nasm, head_lines));
    if (auto* message = std::get_if<std::string>(&output))
        return {.refusal = ListingRefusal{RunOutcome::assembler_failure, std::move(*message)}};
    std::string& program = std::get<NasmOutput>(output).image;
    if (program.size() > largest_program)
        return {.refusal = ListingRefusal{RunOutcome::assembler_failure,
                                          "the .COM program does not fit in one 64K segment"}};
    std::vector<std::string> notes = name_notes(variables);
    return {.program = std::move(program), .variables = std::move(variables), .notes = std::move(notes)};
}
