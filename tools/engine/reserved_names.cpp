#include "reserved_names.h"

#include <algorithm>
#include <array>

namespace {

// Found with nasm 2.16 by the test in tests/assembler_names, which tries
// every name of up to four letters and every word in nasm's own program: a
// name is kept here when MOV AX,[NAME], MOV [NAME],AX or its data word fail
// to assemble or make other bytes than a plain name's. These are registers,
// operand sizes, prefixes and the words that change what an operand means;
// directives and macros (ORG, SECTION, ALIGN) are not, as the data word's
// label is written escaped. Sorted, for the binary search.
constexpr std::array<std::string_view, 76> reserved = {
    "ABS", "AH", "AL", "ASP", "AX", "BH", "BL", "BND", "BP", "BPL", "BX", "BYTE", "CH", "CL", "CS", "CX",
    "DH", "DI", "DIL", "DL", "DS", "DWORD", "DX", "EAX", "EBP", "EBX", "ECX", "EDI", "EDX", "ES", "ESI",
    "ESP", "FAR", "FS", "GS", "LOCK", "LONG", "NEAR", "NOBND", "NOSPLIT", "OSP", "OWORD", "PTR", "QWORD",
    "RAX", "RBP", "RBX", "RCX", "RDI", "RDX", "REL", "REP", "REPE", "REPNE", "REPNZ", "REPZ", "RSI", "RSP",
    "SEG", "SHORT", "SI", "SIL", "SP", "SPL", "SS", "STRICT", "TIMES", "TO", "TWORD", "WAIT", "WORD", "WRT",
    "XACQUIRE", "XRELEASE", "YWORD", "ZWORD",
};

}  // namespace

std::span<const std::string_view> reserved_names()
{
    return reserved;
}

bool is_reserved_name(std::string_view name)
{
    return std::binary_search(reserved.begin(), reserved.end(), name);
}

std::vector<std::string> name_notes(const std::set<std::string>& variables)
{
    std::vector<std::string> names;
    for (const std::string& name : variables)
        if (is_reserved_name(name)) names.push_back(name);
    if (names.empty()) return {};
    if (names.size() == 1)
        return {"variable " + names.front() + " runs as the variable, but an assembler given the listing as "
                "written would read " + names.front() + " as a register or keyword"};
    // One note for them all, so that a program full of such names is not buried under its notes.
    std::string listed = names.front();
    for (std::size_t at = 1; at + 1 < names.size(); ++at) listed += ", " + names[at];
    listed += " and " + names.back();
    return {"variables " + listed + " run as variables, but an assembler given the listing as written would read "
            "them as registers or keywords"};
}
