/*
 * Runs an assembled listing in a unicorn 8086 with one segment for the program and another for the
 * stack, and reports how it ended. load lays out memory and registers, hooks then note interrupts
 * and feed the trace recorder, and run_machine reads the outcome from what they left in the shared
 * Run. A hook cannot throw or return a result, so it records what happened and stops the emulator;
 * the decision is made after uc_emu_start has returned.
 */
#include "machine.h"

#include <stdexcept>
#include <unicorn/unicorn.h>

#include "machine_layout.h"
#include "trace_recorder.h"

namespace {

constexpr std::uint64_t segment_size = 0x10000;

constexpr std::uint32_t division_interrupt = 0;
constexpr std::uint32_t dos_interrupt = 0x21;

// Real-mode addressing: 1000h:0100h is 10100h. The sum is made in 64 bits, so it does not wrap at
// 16.
constexpr std::uint64_t linear(std::uint16_t segment, std::uint16_t offset)
{
    return std::uint64_t{segment} * 16 + offset;
}

// Turns unicorn's error codes into exceptions, so it may be used freely in setup but ends the
// program if it throws inside a noexcept hook.
void check(uc_err error)
{
    if (error != UC_ERR_OK) throw std::runtime_error(std::string{"emulator: "} + uc_strerror(error));
}

// Pairs each unicorn register with the field that receives it, so that registers() can copy them
// all in one loop. A register left out here would keep its initial value in the trace.
constexpr std::pair<int, std::uint16_t Registers::*> emulator_registers[] = {
    {UC_X86_REG_AX, &Registers::ax}, {UC_X86_REG_BX, &Registers::bx}, {UC_X86_REG_CX, &Registers::cx},
    {UC_X86_REG_DX, &Registers::dx}, {UC_X86_REG_SI, &Registers::si}, {UC_X86_REG_DI, &Registers::di},
    {UC_X86_REG_BP, &Registers::bp}, {UC_X86_REG_SP, &Registers::sp}, {UC_X86_REG_CS, &Registers::cs},
    {UC_X86_REG_DS, &Registers::ds}, {UC_X86_REG_SS, &Registers::ss}, {UC_X86_REG_ES, &Registers::es},
    {UC_X86_REG_IP, &Registers::ip}, {UC_X86_REG_FLAGS, &Registers::flags},
};

// Owns the unicorn handle. Copying is deleted because two owners would close the same handle
// twice.
class Emulator {
public:
    Emulator() { check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_)); }
    ~Emulator() { uc_close(uc_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    uc_engine* get() const { return uc_; }

    std::uint16_t reg(int id) const
    {
        std::uint16_t value = 0;
        check(uc_reg_read(uc_, id, &value));
        return value;
    }
    void set_reg(int id, std::uint16_t value) { check(uc_reg_write(uc_, id, &value)); }

    std::uint16_t word(std::uint64_t address) const
    {
        unsigned char bytes[2] = {};
        check(uc_mem_read(uc_, address, bytes, sizeof bytes));
        // The 8086 stores the low byte first: bytes 34h 12h make 1234h. Putting the bytes together
        // by hand keeps this independent of the host's byte order.
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }
    void set_word(std::uint64_t address, std::uint16_t value)
    {
        const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
        check(uc_mem_write(uc_, address, bytes, sizeof bytes));
    }

    // What the trace reads.
    Registers registers() const
    {
        Registers registers;
        for (const auto& [id, field] : emulator_registers) registers.*field = reg(id);
        return registers;
    }
    std::uint16_t stack_word(std::uint16_t offset) const { return word(linear(stack_segment, offset)); }
    std::uint16_t program_word(std::uint16_t offset) const { return word(linear(program_segment, offset)); }

private:
    uc_engine* uc_ = nullptr;
};

// Everything the hooks see while the machine runs.
struct Run {
    Emulator& machine;
    TraceRecorder<Emulator> recorder;
    bool exited = false;
    std::optional<std::uint16_t> fault_at = {};
    std::optional<std::uint32_t> unexpected_interrupt = {};
};

// The hooks run inside the emulator's C code, which no exception may cross:
// should a read fail there after all, the program ends at once.
void on_instruction(uc_engine*, std::uint64_t address, std::uint32_t, void* data) noexcept
{
    // Unicorn reports linear addresses, while the recorder and the line table use offsets in the
    // program segment.
    static_cast<Run*>(data)->recorder.before_instruction(static_cast<std::uint16_t>(address - linear(program_segment, 0)));
}

void on_write(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t value, void* data) noexcept
{
    static_cast<Run*>(data)->recorder.wrote(static_cast<std::uint16_t>(address - linear(program_segment, 0)),
                                            static_cast<std::uint16_t>(value));
}

void on_interrupt(uc_engine* uc, std::uint32_t number, void* data) noexcept
{
    Run& run = *static_cast<Run*>(data);
    // Only the offset is kept here; fault_message and run_machine look it up in line_at
    // afterwards.
    if (number == division_interrupt)
        run.fault_at = run.machine.reg(UC_X86_REG_IP);
    else if (number == dos_interrupt && run.machine.reg(UC_X86_REG_AX) >> 8 == dos_exit)
        run.exited = true;
    else
        run.unexpected_interrupt = number;
    // Every interrupt ends the run, whichever case it was, so at most one of the three fields is
    // set and no handler code is needed in the machine's memory.
    uc_emu_stop(uc);
}

// A begin greater than end, as in 1, 0, asks unicorn for a hook on all addresses. The hook keeps a
// pointer to run, which must therefore stay in place until the emulation is over.
void add_hook(Emulator& machine, int type, void* callback, Run& run, std::uint64_t begin, std::uint64_t end)
{
    uc_hook hook{};
    check(uc_hook_add(machine.get(), &hook, type, callback, &run, begin, end));
}

void load(Emulator& machine, const Assembly& assembly, const ListingRun& listing)
{
    check(uc_mem_map(machine.get(), linear(program_segment, 0), segment_size, UC_PROT_ALL));
    check(uc_mem_map(machine.get(), linear(stack_segment, 0), segment_size, UC_PROT_READ | UC_PROT_WRITE));
    check(uc_mem_write(machine.get(), linear(program_segment, code_start), assembly.image.data(),
                       assembly.image.size()));
    // The inputs must be written after the image, whose zero data words would otherwise overwrite
    // them. An input whose name is no variable of the listing is passed over.
    for (const auto& [name, value] : listing.inputs)
        if (const auto word = assembly.variable_at.find(name); word != assembly.variable_at.end())
            machine.set_word(linear(program_segment, word->second), value);
    // Code and variables share one segment, so CS, DS and ES must agree for the offsets in
    // variable_at to reach the right words.
    for (const int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES}) machine.set_reg(segment, program_segment);
    machine.set_reg(UC_X86_REG_SS, stack_segment);
    machine.set_reg(UC_X86_REG_SP, stack_top);
    machine.set_reg(UC_X86_REG_IP, code_start);
}

// To be called only when fault_at is set, and before anything changes the registers: the divisor
// is still in BX, as the listing divides with DIV BX. An offset missing from line_at leaves the
// line out of the message.
std::string fault_message(const Run& run, const Assembly& assembly)
{
    const auto line = assembly.line_at.find(*run.fault_at);
    const std::string where = line == assembly.line_at.end() ? "" : " at listing line " + std::to_string(line->second);
    const bool by_zero = run.machine.reg(UC_X86_REG_BX) == 0;
    return "division fault" + where + (by_zero ? ": division by zero" : ": quotient too large");
}

}  // namespace

RunResult run_machine(const Assembly& assembly, const ListingRun& listing)
{
    Emulator machine;
    load(machine, assembly, listing);
    RunResult result;
    Run run{.machine = machine, .recorder = {machine, assembly, listing, result}};

    add_hook(machine, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), run, 1, 0);
    // The interrupt hook is always needed to end a run, but these two serve only the trace, and
    // one is called for every instruction, so they are added only when steps are to be recorded.
    if (listing.max_trace_steps > 0) {
        add_hook(machine, UC_HOOK_CODE, reinterpret_cast<void*>(on_instruction), run, 1, 0);
        add_hook(machine, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_write), run,
                 linear(program_segment, assembly.code_end), linear(program_segment, 0xFFFF));
    }
    // A count of 0 would mean no limit to the emulator.
    if (listing.max_steps > 0)
        check(uc_emu_start(machine.get(), linear(program_segment, code_start),
                           linear(program_segment, assembly.code_end), 0, listing.max_steps));
    // Reached after a fault, a used-up step count or no run at all, so the recorder is closed in
    // each of these cases before its values are read.
    run.recorder.finish();

    if (run.unexpected_interrupt)
        throw std::runtime_error("the program raised interrupt " + std::to_string(*run.unexpected_interrupt));
    if (run.fault_at) {
        result.outcome = RunOutcome::division_fault;
        result.message = fault_message(run, assembly);
        if (const auto line = assembly.line_at.find(*run.fault_at); line != assembly.line_at.end())
            result.fault_listing_line = line->second;
    } else if (!run.exited && machine.reg(UC_X86_REG_IP) != assembly.code_end) {
        // Neither the DOS exit nor the end of the code was reached, so the count ran out. With
        // max_steps 0 IP is still 100h, which counts as unfinished unless the listing made no code
        // and code_end is 100h too.
        result.outcome = RunOutcome::step_limit;
        result.message = "step limit: " + std::to_string(listing.max_steps) + " instructions executed without finishing";
    }
    // The variables are reported after a fault or a step limit as well, as they stood when the
    // machine stopped.
    result.values = run.recorder.values();
    return result;
}
