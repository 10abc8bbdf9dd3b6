/*
 * Builds one chain of assignments in the order of reserved_names(), each name taking the previous
 * one plus 1, so a misread name can upset the values after it.
 */
#include "assembler_word_names.h"

#include <string>

#include "reserved_names.h"

ProgramCase every_assembler_word_name()
{
    ProgramCase row{"progcomp", "BEGIN\n", {}, {}};
    std::string_view previous;
    std::uint16_t value = 1;
    for (const std::string_view name : reserved_names()) {
        row.source += std::string{name} + " := " + (previous.empty() ? "1" : std::string{previous} + " + 1") + ";\n";
        row.expected.emplace(name, value++);
        previous = name;
    }
    row.source += "END.\n";
    return row;
}
