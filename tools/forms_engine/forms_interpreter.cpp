/*
 * Runs an assembled image one instruction at a time on a small 8086 model. load puts the image,
 * the inputs and the starting registers into a Machine; run_forms then calls execute until the
 * code ends, the exit call is reached, an instruction fails or the step limit is hit. execute
 * decodes the bytes at IP, changes registers and memory through the helpers above it, and returns
 * an Effect, from which, together with IP, run_forms works out the outcome. The trace recorder is
 * told of instructions and stores only when a trace is wanted, but gives the final values either
 * way.
 */
#include "forms_interpreter.h"

#include <algorithm>
#include <array>
#include <memory>

#include "machine_layout.h"
#include "trace_recorder.h"

namespace {

// As unicorn starts them: all clear but the bit the 8086 always sets.
constexpr std::uint16_t first_flags = 0x0002;

// The flags the instructions set.
constexpr std::uint16_t carry = 1 << 0, parity = 1 << 2, auxiliary = 1 << 4, zero = 1 << 6, sign = 1 << 7,
                        overflow = 1 << 11;
constexpr std::uint16_t arithmetic_flags = carry | parity | auxiliary | zero | sign | overflow;

using Segment = std::array<std::uint8_t, 0x10000>;

// Program and stack have a segment each, so pushes cannot overwrite code or variables. Offsets are
// 16 bits and wrap, so no access leaves the arrays.
struct Machine {
    Registers state;
    Segment program{};
    Segment stack{};

    // Low byte first. The cast makes the word at FFFFh take its high byte from offset 0.
    std::uint16_t word(const Segment& memory, std::uint16_t offset) const
    {
        return static_cast<std::uint16_t>(memory[offset] | memory[static_cast<std::uint16_t>(offset + 1)] << 8);
    }
    void set_word(Segment& memory, std::uint16_t offset, std::uint16_t value)
    {
        memory[offset] = static_cast<std::uint8_t>(value);
        memory[static_cast<std::uint16_t>(offset + 1)] = static_cast<std::uint8_t>(value >> 8);
    }
    std::uint16_t code_word(std::uint16_t offset) const { return word(program, offset); }

    // What the trace reads.
    Registers registers() const { return state; }
    std::uint16_t stack_word(std::uint16_t offset) const { return word(stack, offset); }
    std::uint16_t program_word(std::uint16_t offset) const { return word(program, offset); }
};

// ZF, SF and PF from a result, with CF, AF and OF as given.
std::uint16_t flags_of(std::uint16_t result, std::uint16_t others)
{
    std::uint16_t flags = others;
    if (result == 0) flags |= zero;
    if (result & 0x8000) flags |= sign;
    // Parity looks at the low byte only and is set for an even number of ones, so a result of
    // 0100h sets it.
    if (__builtin_popcount(result & 0xFF) % 2 == 0) flags |= parity;
    return flags;
}

void set_flags(Registers& registers, std::uint16_t flags)
{
    // Bits outside arithmetic_flags, such as the one set at the start, are kept.
    registers.flags = static_cast<std::uint16_t>((registers.flags & ~arithmetic_flags) | flags);
}

// The target is a register inside registers; the result arrives by value, so OR AX,AX can read and
// write the same one. CF, AF and OF end up clear.
void logic(Registers& registers, std::uint16_t& target, std::uint16_t result)
{
    target = result;
    set_flags(registers, flags_of(result, 0));
}

void add(Registers& registers, std::uint16_t& target, std::uint16_t operand)
{
    const std::uint16_t before = target;
    const auto result = static_cast<std::uint16_t>(before + operand);
    std::uint16_t others = 0;
    // A sum cut to 16 bits is below its first operand just when it wrapped: FFFFh + 1 gives 0.
    if (result < before) others |= carry;
    if ((before ^ operand ^ result) & 0x10) others |= auxiliary;
    // Overflow means both operands had one sign and the result has the other: 7FFFh + 1 = 8000h
    // sets OF but not CF.
    if (~(before ^ operand) & (before ^ result) & 0x8000) others |= overflow;
    target = result;
    set_flags(registers, flags_of(result, others));
}

void subtract(Registers& registers, std::uint16_t& target, std::uint16_t operand)
{
    const std::uint16_t before = target;
    const auto result = static_cast<std::uint16_t>(before - operand);
    std::uint16_t others = 0;
    if (before < operand) others |= carry;
    // Bit 4 of this exclusive or is the borrow out of the low four bits.
    if ((before ^ operand ^ result) & 0x10) others |= auxiliary;
    // Here overflow needs operands of different signs and a result whose sign differs from the
    // first: 8000h - 1 = 7FFFh.
    if ((before ^ operand) & (before ^ result) & 0x8000) others |= overflow;
    target = result;
    set_flags(registers, flags_of(result, others));
}

void multiply(Registers& registers)
{
    // Widened before multiplying, because FFFFh times FFFFh would overflow a signed int. 1000
    // times 100 is 186A0h: AX gets 86A0h, DX gets 1, and CF and OF are set.
    const std::uint32_t product = std::uint32_t{registers.ax} * registers.bx;
    registers.ax = static_cast<std::uint16_t>(product);
    registers.dx = static_cast<std::uint16_t>(product >> 16);
    set_flags(registers, flags_of(registers.ax, registers.dx != 0 ? carry | overflow : 0));
}

// False for a fault: by zero, or a quotient past a word.
bool divide(Registers& registers)
{
    const std::uint32_t dividend = std::uint32_t{registers.dx} << 16 | registers.ax;
    // The zero test must come first, since the next one divides. Both run before any register
    // changes, so a fault leaves AX and DX as they were. DX = 1, AX = 0 and BX = 1 would need the
    // quotient 10000h and is refused.
    if (registers.bx == 0 || dividend / registers.bx > 0xFFFF) return false;
    registers.ax = static_cast<std::uint16_t>(dividend / registers.bx);
    registers.dx = static_cast<std::uint16_t>(dividend % registers.bx);
    return true;
}

// How an instruction left the run.
enum class Effect { next, exit, fault, unknown };

struct Run {
    Machine& machine;
    const Assembly& assembly;
    TraceRecorder<Machine> recorder;
    bool traced;
};

void store(Run& run, std::uint16_t offset, std::uint16_t value)
{
    // Written straight to the program segment, where the variables live; pushes do not come
    // through here and are not reported to the recorder.
    run.machine.set_word(run.machine.program, offset, value);
    if (run.traced) run.recorder.wrote(offset, value);
}

void push(Machine& machine, std::uint16_t value)
{
    // SP moves down before the write and, in pop, up after the read, so it points at the last word
    // pushed.
    machine.state.sp = static_cast<std::uint16_t>(machine.state.sp - 2);
    machine.set_word(machine.stack, machine.state.sp, value);
}

std::uint16_t pop(Machine& machine)
{
    const std::uint16_t value = machine.word(machine.stack, machine.state.sp);
    machine.state.sp = static_cast<std::uint16_t>(machine.state.sp + 2);
    return value;
}

// The two-byte instructions that name their registers in the second byte.
// False for none of them.
bool execute_register_form(Registers& r, std::uint16_t form)
{
    // The form has the first byte in its high half, the reverse of a word read from memory. IP
    // moves only on a match, so execute can go on to try the opcode alone.
    switch (form) {
    case 0x31C0: logic(r, r.ax, 0); break;       // XOR AX,AX
    case 0x31D2: logic(r, r.dx, 0); break;       // XOR DX,DX
    case 0x09C0: logic(r, r.ax, r.ax); break;    // OR AX,AX
    case 0x01D8: add(r, r.ax, r.bx); break;      // ADD AX,BX
    case 0x29C3: subtract(r, r.bx, r.ax); break; // SUB BX,AX
    case 0x89D8: r.ax = r.bx; break;             // MOV AX,BX
    case 0x89C3: r.bx = r.ax; break;             // MOV BX,AX
    case 0xF7E3: multiply(r); break;             // MUL BX
    default: return false;
    }
    r.ip = static_cast<std::uint16_t>(r.ip + 2);
    return true;
}

void step_on(Registers& r, int length, int distance = 0)
{
    // The distance counts from the end of the instruction, as jump_bytes reckons it: EB FE at 256
    // gives 256 + 2 - 2 = 256.
    r.ip = static_cast<std::uint16_t>(r.ip + length + distance);
}

// The instruction at IP: the bytes each compiler line makes, and nothing else.
Effect execute(Run& run)
{
    Machine& machine = run.machine;
    Registers& r = machine.state;
    const std::uint8_t opcode = machine.program[r.ip];
    const std::uint8_t second = machine.program[static_cast<std::uint16_t>(r.ip + 1)];
    // Read before the instruction's length is known; for shorter instructions it is simply not
    // used.
    const std::uint16_t operand = machine.code_word(static_cast<std::uint16_t>(r.ip + 1));
    const auto short_distance = static_cast<std::int8_t>(second);
    if (execute_register_form(r, static_cast<std::uint16_t>(opcode << 8 | second))) return Effect::next;
    switch (opcode) {
    case 0xF7:   // DIV BX
        if (second != 0xF3) return Effect::unknown;
        // Returning before step_on leaves IP at the DIV, which fault_message needs to find the
        // listing line.
        if (!divide(r)) return Effect::fault;
        step_on(r, 2);
        return Effect::next;
    case 0xB8: r.ax = operand; step_on(r, 3); return Effect::next;
    case 0xA1: r.ax = machine.word(machine.program, operand); step_on(r, 3); return Effect::next;
    case 0xA3: step_on(r, 3); store(run, operand, r.ax); return Effect::next;
    case 0x50: push(machine, r.ax); step_on(r, 1); return Effect::next;
    case 0x58: r.ax = pop(machine); step_on(r, 1); return Effect::next;
    case 0x5B: r.bx = pop(machine); step_on(r, 1); return Effect::next;
    case 0x75: step_on(r, 2, r.flags & zero ? 0 : short_distance); return Effect::next;   // JNZ
    // Reached through the 74 03 that starts a near JNZ: with ZF set it hops over the three-byte
    // JMP, otherwise that JMP is run next.
    case 0x74: step_on(r, 2, r.flags & zero ? short_distance : 0); return Effect::next;   // JZ
    case 0xEB: step_on(r, 2, short_distance); return Effect::next;
    case 0xE9: step_on(r, 3, static_cast<std::int16_t>(operand)); return Effect::next;
    case 0xCD:
        // The listing's one system call is its exit: listing_lines makes sure.
        if (second != 0x21 || r.ax >> 8 != dos_exit) return Effect::unknown;
        step_on(r, 2);
        return Effect::exit;
    default: return Effect::unknown;
    }
}

void load(Machine& machine, const Assembly& assembly, const ListingRun& listing)
{
    // The image goes in first, because its zero words would otherwise wipe out the inputs. Inputs
    // that name no variable of the listing are passed over without a message.
    std::copy(assembly.image.begin(), assembly.image.end(), machine.program.begin() + code_start);
    for (const auto& [name, value] : listing.inputs)
        if (const auto word = assembly.variable_at.find(name); word != assembly.variable_at.end())
            machine.set_word(machine.program, word->second, value);
    Registers& r = machine.state;
    r.cs = r.ds = r.es = program_segment;
    r.ss = stack_segment;
    r.sp = stack_top;
    r.ip = code_start;
    r.flags = first_flags;
}

std::string fault_message(const Run& run)
{
    const auto line = run.assembly.line_at.find(run.machine.state.ip);
    const std::string where = line == run.assembly.line_at.end() ? "" : " at listing line " + std::to_string(line->second);
    // divide changed nothing, so BX is still the divisor, and a divisor other than zero leaves a
    // large quotient as the only cause.
    const bool by_zero = run.machine.state.bx == 0;
    return "division fault" + where + (by_zero ? ": division by zero" : ": quotient too large");
}

}  // namespace

RunResult run_forms(const Assembly& assembly, const ListingRun& listing)
{
    // On the heap, as the two segments take 128K.
    auto machine = std::make_unique<Machine>();
    load(*machine, assembly, listing);
    RunResult result;
    const bool traced = listing.max_trace_steps > 0;
    Run run{.machine = *machine, .assembly = assembly, .recorder = {*machine, assembly, listing, result}, .traced = traced};

    Effect effect = Effect::next;
    for (std::uint64_t executed = 0; effect == Effect::next && executed < listing.max_steps; ++executed) {
        // Tested before each instruction, so reaching the code's end, by a jump or by running on,
        // ends the run without costing a step.
        if (machine->state.ip == assembly.code_end) break;
        if (traced) run.recorder.before_instruction(machine->state.ip);
        effect = execute(run);
    }
    run.recorder.finish();

    if (effect == Effect::unknown) {
        result.outcome = RunOutcome::assembler_failure;
        result.message = "the page's 8086 cannot run the bytes at offset " + std::to_string(machine->state.ip);
    } else if (effect == Effect::fault) {
        result.outcome = RunOutcome::division_fault;
        result.message = fault_message(run);
    } else if (effect != Effect::exit && machine->state.ip != assembly.code_end) {
        result.outcome = RunOutcome::step_limit;
        result.message = "step limit: " + std::to_string(listing.max_steps) + " instructions executed without finishing";
    }
    result.values = run.recorder.values();
    return result;
}
