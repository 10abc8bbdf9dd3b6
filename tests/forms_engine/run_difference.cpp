/*
 * Compares two assemblies or two runs field by field in a fixed order and returns a text for the
 * first field that differs, or an empty string. The order goes from what tells most, such as the
 * image or the outcome, to details such as notes, so a later difference stays unnamed until the
 * earlier ones are gone. Where both values are given, the expected one stands before "against" and
 * the other after it.
 */
#include "run_difference.h"

#include <cstdio>

namespace {

std::string hex(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes) {
        // Room for two digits, the space and the terminating zero.
        char digits[4];
        // Without the cast a byte such as 90h could be a negative char and print as FFFFFF90, cut
        // off by the buffer.
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

std::string registers_text(const Registers& registers)
{
    std::string text;
    // Each entry pairs a name with a pointer to member, so a register added to that table is
    // printed and compared here with no other change. The trailing space separates the text from
    // the word after it.
    for (const auto& [name, field] : register_fields) text += std::string{name} + "=" + std::to_string(registers.*field) + " ";
    return text;
}

bool same_registers(const Registers& a, const Registers& b)
{
    for (const auto& [name, field] : register_fields)
        if (a.*field != b.*field) return false;
    return true;
}

std::string step_difference(const TraceStep& expected, const TraceStep& got)
{
    // The line comes first: once the two runs are on different lines, differing registers are only
    // a consequence.
    if (expected.listing_line != got.listing_line)
        return "line " + std::to_string(expected.listing_line) + " against " + std::to_string(got.listing_line);
    if (!same_registers(expected.registers, got.registers))
        return "registers " + registers_text(expected.registers) + "against " + registers_text(got.registers);
    if (expected.stack != got.stack) return "the stack";
    // The name is optional, and a step that wrote no variable shows as "-".
    if (expected.written != got.written || expected.written_value != got.written_value)
        return "the written variable " + expected.written.value_or("-") + "=" + std::to_string(expected.written_value) +
               " against " + got.written.value_or("-") + "=" + std::to_string(got.written_value);
    return {};
}

}  // namespace

std::string assembly_difference(const Assembly& expected, const Assembly& got)
{
    // The image is compared first, since a jump of another length also shifts the code end, the
    // variables and the line offsets.
    if (expected.image != got.image) return "image " + hex(expected.image) + "against " + hex(got.image);
    if (expected.code_end != got.code_end)
        return "code end " + std::to_string(expected.code_end) + " against " + std::to_string(got.code_end);
    if (expected.variable_at != got.variable_at) return "the variables' addresses";
    if (expected.line_at != got.line_at) return "the lines' offsets";
    return {};
}

std::string run_difference(const RunResult& expected, const RunResult& got)
{
    // The outcome is shown as its enumerator's number, with the message in quotes so that an empty
    // one can be seen.
    if (expected.outcome != got.outcome || expected.message != got.message)
        return "outcome " + std::to_string(static_cast<int>(expected.outcome)) + " \"" + expected.message +
               "\" against " + std::to_string(static_cast<int>(got.outcome)) + " \"" + got.message + "\"";
    if (expected.values != got.values) return "the final values";
    if (expected.executed != got.executed)
        return "steps " + std::to_string(expected.executed) + " against " + std::to_string(got.executed);
    if (expected.trace_cut != got.trace_cut) return "trace_cut";
    // The text lists only registers; if both lists look the same, the stack or the values at the
    // start differ.
    if (!same_registers(expected.trace_start.registers, got.trace_start.registers) ||
        expected.trace_start.stack != got.trace_start.stack || expected.trace_start.values != got.trace_start.values)
        return "the trace's start: " + registers_text(expected.trace_start.registers) + "against " +
               registers_text(got.trace_start.registers);
    // Equal sizes have to be settled before the loop, which indexes both traces with one counter.
    if (expected.trace.size() != got.trace.size())
        return "trace of " + std::to_string(expected.trace.size()) + " steps against " + std::to_string(got.trace.size());
    for (std::size_t at = 0; at < expected.trace.size(); ++at)
        if (auto difference = step_difference(expected.trace[at], got.trace[at]); !difference.empty())
            return "step " + std::to_string(at) + ": " + difference;
    if (expected.addresses != got.addresses) return "the addresses";
    // The same guard as for the trace: the loop below reads both vectors by one index.
    if (expected.code.size() != got.code.size()) return "the code's lines";
    for (std::size_t at = 0; at < expected.code.size(); ++at)
        if (expected.code[at].listing_line != got.code[at].listing_line || expected.code[at].offset != got.code[at].offset ||
            expected.code[at].bytes != got.code[at].bytes)
            return "the code of listing line " + std::to_string(expected.code[at].listing_line);
    if (expected.notes != got.notes) return "the notes";
    return {};
}
