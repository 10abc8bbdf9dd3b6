/*
 * Reads the output of a compiler run line by line and says what is wrong with its form; an empty
 * fault means that none was found. run_fault first judges how the process ended, then passes the
 * output to read_output, which checks each complete line through line_fault and stops at an error
 * report or run-time stop. Flags carried from line to line keep the order at the end of a listing,
 * and one that runs to the end of the output is checked last by complete_listing_fault. The
 * program name picks the forms and messages allowed.
 */
#include "output_shape.h"

#include <algorithm>
#include <array>

#include "listing_bytes.h"

namespace {

// Length of a line's text without its leading tab and its line end.
constexpr std::size_t text_capacity = 255;
constexpr int stack_stop = 202;

bool is_upper_letters(std::string_view text)
{
    // An empty text passes here, so a comment line with no name is accepted; is_digits refuses an
    // empty text.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An unsigned decimal without leading zeros, at most the given value.
bool is_number_up_to(std::string_view text, long limit)
{
    // Refusing more than 6 digits first keeps stol from throwing on a long run of digits.
    if (!is_digits(text) || text.size() > 6 || (text.size() > 1 && text[0] == '0')) return false;
    return std::stol(std::string{text}) <= limit;
}

bool is_label_text(std::string_view text)
{
    return text.starts_with('L') && is_number_up_to(text.substr(1), 65535);
}

bool is_signed_constant(std::string_view text)
{
    if (text == "0") return true;
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    // A 0 that gets this far had a minus sign, so -0 is refused. -32768 passes and 32768 does not.
    return text != "0" && is_number_up_to(text, negative ? 32768 : 32767);
}

// prefix + at least one upper-case letter + suffix, with the whole line text
// cut at 255 characters.
bool is_name_operand(std::string_view text, std::string_view prefix, std::string_view suffix)
{
    if (!text.starts_with(prefix) || text.size() > text_capacity) return false;
    text.remove_prefix(prefix.size());
    const std::size_t letters = std::min(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), text.size());
    if (letters == 0) return false;
    const std::string_view rest = text.substr(letters);
    if (rest == suffix) return true;
    // The cut form: the text fills all 255 characters and what is left of the suffix is its
    // beginning, perhaps nothing. The prefix "MOV   [" takes 7, so 246 letters leave 2 places and
    // "]," passes; up to 244 letters the whole suffix fits.
    return prefix.size() + text.size() == text_capacity && suffix.starts_with(rest);
}

constexpr std::array arithmetic_texts{"XOR   AX,AX", "PUSH  AX",   "POP   BX",    "ADD   AX,BX",
                                      "SUB   BX,AX", "MOV   AX,BX", "MUL   BX",    "MOV   BX,AX",
                                      "XOR   DX,DX", "POP   AX",    "DIV   BX"};

bool is_instruction_text(std::string_view program, std::string_view text)
{
    if (std::find(arithmetic_texts.begin(), arithmetic_texts.end(), text) != arithmetic_texts.end()) return true;
    if (text.starts_with("MOV   AX,") && is_signed_constant(text.substr(9))) return true;
    if (is_name_operand(text, "MOV   AX,[", "]") || is_name_operand(text, "MOV   [", "],AX")) return true;
    // The texts below, exit lines and jumps, count as faults in the listing of an assignment
    // compiler.
    if (program != "progcomp") return false;
    if (text == "OR    AX,AX" || text == "MOV   AX,4C00h" || text == "INT   21h") return true;
    return (text.starts_with("JMP   ") || text.starts_with("JNZ   ")) && is_label_text(text.substr(6));
}

bool is_comment_text(std::string_view text)
{
    return text.starts_with("; PROGRAM ") && text.size() <= text_capacity && is_upper_letters(text.substr(10));
}

bool is_message_of(std::string_view program, std::string_view message)
{
    static constexpr std::array common{"Name Expected", "Integer Expected", "':=' Expected", "')' Expected"};
    static constexpr std::array progcomp_only{"Unexpected end of file", "BEGIN Expected", "';' Expected",
                                              "'.' Expected", "'THEN' Expected", "'DO' Expected",
                                              "'ELSE' Expected"};
    static constexpr std::array barecomp_only{"Name Expected", "Integer Expected", "':' Expected",
                                              "'=' Expected", "')' Expected"};
    const auto among = [message](const auto& messages) {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    };
    // barecomp has a full list of its own, since it reports ':' and '=' one by one where the
    // common list has ':='.
    if (program == "barecomp") return among(barecomp_only);
    return among(common) || (program == "progcomp" && among(progcomp_only));
}

constexpr std::string_view report_start = "\r\n\aError: ";
constexpr std::string_view stop_start = "Runtime error ";

OutputReading faulty(OutputReading reading, std::string fault)
{
    // reading is a copy, so the listing, ending and message found so far stay in the result beside
    // the fault.
    reading.fault = std::move(fault);
    return reading;
}

// The lines of progcomp's complete listing end with the exit sequence;
// those of the assignment compilers with the store.
std::string complete_listing_fault(std::string_view program, std::string_view listing)
{
    if (program == "progcomp") {
        if (!listing.ends_with(exit_sequence())) return "a complete listing without the exit sequence";
        return {};
    }
    const std::size_t last_line = listing.rfind('\t');
    if (last_line == std::string_view::npos || !listing.substr(last_line).starts_with("\tMOV   ["))
        return "a complete listing that does not end with a store";
    return {};
}

// progcomp's listing starts with the comment line and has it nowhere else.
std::string line_fault(std::string_view program, std::string_view line, bool first)
{
    const bool comment = line.starts_with('\t') && is_comment_text(line.substr(1));
    if (program == "progcomp" && first != comment)
        return first ? "a listing that does not start with the comment line" : "a second comment line";
    if (comment && program == "progcomp") return {};
    if (line.starts_with('\t') && is_instruction_text(program, line.substr(1))) return {};
    if (program == "progcomp" && line.ends_with(':') && is_label_text(line.substr(0, line.size() - 1))) return {};
    return "a line of no listing form: " + c_escaped(line);
}

}  // namespace

OutputReading read_output(std::string_view program, std::string_view output)
{
    OutputReading reading;
    std::size_t at = 0;
    // These two flags describe just the line before the current one, as both are set anew after
    // each line.
    bool exit_started = false;
    bool exit_sequence_seen = false;
    // The store ends an assignment compiler's run.
    bool store_seen = false;
    while (at < output.size()) {
        const std::string_view rest = output.substr(at);
        // Tested at each line start before a line is cut off: an error report opens with \r\n,
        // which would otherwise read as an empty line. A report at byte 0 leaves an empty listing,
        // which is accepted.
        if (rest.starts_with(report_start) || rest.starts_with(stop_start)) {
            reading.listing = output.substr(0, at);
            if (exit_started || exit_sequence_seen) return faulty(reading, "a report after the exit sequence began");
            if (store_seen) return faulty(reading, "a report after the store");
        }
        if (rest.starts_with(report_start)) {
            reading.ending = OutputReading::Ending::error_report;
            std::string_view message = rest.substr(report_start.size());
            // message runs to the end of the output, so text after the report makes it fail here
            // or in the lookup below.
            if (!message.ends_with(".\r\n")) return faulty(reading, "an error report without its end");
            message.remove_suffix(3);
            reading.message = message;
            if (!is_message_of(program, message))
                return faulty(reading, "an error message this program has not: " + c_escaped(message));
            return reading;
        }
        if (rest.starts_with(stop_start)) {
            reading.ending = OutputReading::Ending::runtime_stop;
            reading.message = rest;
            // Just the length is compared, so code and address may differ from this sample;
            // run_fault leaves the rest to ends_with_runtime_stop.
            if (rest.size() != std::string_view{"Runtime error 202 at 0000:0000.\r\n"}.size())
                return faulty(reading, "a run-time stop message of the wrong length, or text after it");
            return reading;
        }
        const std::size_t line_end = rest.find("\r\n");
        if (line_end == std::string_view::npos) return faulty(reading, "an unfinished line at byte " + std::to_string(at));
        const std::string_view line = rest.substr(0, line_end);
        if (exit_sequence_seen) return faulty(reading, "a line after the exit sequence");
        if (store_seen) return faulty(reading, "a line after the store");
        // Faulty in two cases: INT 21h without MOV AX,4C00h on the line before, and that MOV
        // followed by another line.
        if (exit_started != (line == "\tINT   21h")) return faulty(reading, "a broken exit sequence");
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return faulty(reading, "a stray line break in the line at byte " + std::to_string(at));
        if (std::string fault = line_fault(program, line, at == 0); !fault.empty())
            return faulty(reading, fault + " at byte " + std::to_string(at));
        exit_sequence_seen = line == "\tINT   21h";
        exit_started = line == "\tMOV   AX,4C00h";
        store_seen = program != "progcomp" && line.starts_with("\tMOV   [");
        at += line_end + 2;
    }
    reading.listing = output;
    if (std::string fault = complete_listing_fault(program, output); !fault.empty())
        return faulty(reading, std::move(fault));
    return reading;
}

std::string run_fault(std::string_view program, const ProgramRun& run)
{
    if (run.timed_out) return "the run timed out";
    if (run.signal != 0) return "the run died of signal " + std::to_string(run.signal);
    if (!run.errors.empty()) return "standard error holds: " + c_escaped(run.errors.substr(0, 2000));
    // Any other status is refused before the output is read, so from here on it is 0 or
    // stack_stop.
    if (run.status != 0 && run.status != stack_stop) return "exit status " + std::to_string(run.status);
    const OutputReading reading = read_output(program, run.output);
    if (!reading.fault.empty()) return reading.fault;
    const bool stopped = reading.ending == OutputReading::Ending::runtime_stop;
    // Status 202 and a run-time stop must come together; an error report, like a complete listing,
    // goes with status 0.
    if (stopped != (run.status == stack_stop)) return "exit status " + std::to_string(run.status) + " with that output";
    if (stopped && !ends_with_runtime_stop(run.output, stack_stop)) return "a malformed run-time stop message";
    return {};
}
