#include "reserved_names.h"

#include <algorithm>
#include <array>

namespace {

// Found by assembling MOV AX,[NAME], MOV [NAME],AX and NAME: DW 0 with nasm
// 2.16 for every name of up to four letters and every word in nasm's own
// program, and keeping the names it refused or assembled as anything else.
// Sorted, for the binary search.
constexpr std::array<std::string_view, 95> reserved = {
    "ABS", "ABSOLUTE", "AH", "AL", "ALIGN", "ALIGNB", "ASP", "AT", "AX", "BH", "BITS", "BL", "BND",
    "BP", "BPL", "BX", "BYTE", "CH", "CL", "COMMON", "CPU", "CS", "CX", "DEFAULT", "DH", "DI", "DIL",
    "DL", "DS", "DWORD", "DX", "EAX", "EBP", "EBX", "ECX", "EDI", "EDX", "ES", "ESI", "ESP", "EXTERN",
    "FAR", "FLOAT", "FS", "GLOBAL", "GS", "INCBIN", "ISTRUC", "LOCK", "LONG", "NEAR", "NOBND",
    "NOSPLIT", "ORG", "OSP", "OWORD", "QWORD", "RAX", "RBP", "RBX", "RCX", "RDI", "RDX", "REL", "REP",
    "REPE", "REPNE", "REPNZ", "REPZ", "REQUIRED", "RSI", "RSP", "SECTALIGN", "SECTION", "SEG",
    "SEGMENT", "SHORT", "SI", "SIL", "SP", "SPL", "SS", "STATIC", "STRICT", "STRUC", "TIMES", "TO",
    "TWORD", "WAIT", "WORD", "WRT", "XACQUIRE", "XRELEASE", "YWORD", "ZWORD",
};

}  // namespace

bool is_reserved_name(std::string_view name)
{
    return std::binary_search(reserved.begin(), reserved.end(), name);
}
