/*
 * Turns listing lines into 8086 machine code in several passes over one vector of pieces.
 * assemble_code matches each line to a Piece, points the jumps at the pieces of their labels,
 * lengthens the jumps that cannot be short, and only then knows where the code ends. The variables
 * are placed from that end, and the last pass writes the bytes with the final offsets and
 * addresses. assemble_forms runs this from code_start, lays the variables just after the code and
 * checks that all of it fits in the segment.
 */
#include "forms_assembler.h"

#include <array>
#include <map>
#include <optional>
#include <utility>

#include "listing_lines.h"

namespace {

constexpr char comment_start[] = "; PROGRAM ";
constexpr std::string_view number_load = "MOV   AX,";
constexpr std::string_view variable_load_start = "MOV   AX,[";
constexpr std::string_view variable_store_start = "MOV   [";
constexpr std::string_view variable_store_end = "],AX";

// The instructions that are the same text every time, with their bytes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> fixed_forms{{
    {"XOR   AX,AX", "\x31\xC0"},
    {"XOR   DX,DX", "\x31\xD2"},
    {"OR    AX,AX", "\x09\xC0"},
    {"PUSH  AX", "\x50"},
    {"POP   AX", "\x58"},
    {"POP   BX", "\x5B"},
    {"ADD   AX,BX", "\x01\xD8"},
    {"SUB   BX,AX", "\x29\xC3"},
    {"MOV   AX,BX", "\x89\xD8"},
    {"MOV   BX,AX", "\x89\xC3"},
    {"MUL   BX", "\xF7\xE3"},
    {division_instruction, "\xF7\xF3"},
    {"MOV   AX,4C00h", std::string_view{"\xB8\x00\x4C", 3}},
    {exit_call_instruction, "\xCD\x21"},
}};

// A jump is short (2 bytes) while its target lies within -128..127 of its
// end; otherwise JMP is near (E9 rel16) and JNZ, which the 8086 has only
// short, jumps over a near JMP when ZF is set (74 03 E9 rel16). nasm starts
// every jump short and lengthens those out of reach until none is.
enum class Jump { jmp, jnz };
constexpr std::size_t short_jump_size = 2;
constexpr std::size_t near_size(Jump jump) { return jump == Jump::jmp ? 3 : 5; }
// No piece can have this index. A jump to an undefined label keeps it, and sized_jumps then leaves
// that jump alone instead of indexing the offsets with it.
constexpr std::size_t no_target = static_cast<std::size_t>(-1);

// What a line makes: bytes known at once, a variable's load or store, a
// jump to a label, or a label.
struct Piece {
    int line = 0;   // 1-based
    std::string bytes = {};
    // This view and label point into the caller's listing text, which must stay in place as long
    // as the pieces are used.
    std::string_view variable = {};   // whose address follows the bytes
    std::optional<Jump> jump = {};
    std::string_view label = {};      // the jump's target, or the label this line defines
    bool is_label = false;
    bool near = false;
    std::size_t target = no_target;   // the piece of the jump's label
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }

// True for an empty text, so a caller that needs at least one character has to check that itself.
bool all_of(std::string_view text, bool (*in_class)(char))
{
    for (const char c : text)
        if (!in_class(c)) return false;
    return true;
}

bool is_label_name(std::string_view text) { return text.size() > 1 && text[0] == 'L' && all_of(text.substr(1), is_digit); }
bool is_variable(std::string_view text) { return !text.empty() && all_of(text, is_upper_letter); }

// Low byte first, as the 8086 reads a word. Higher bits are dropped, so a backward distance that
// wrapped round in std::size_t comes out as the right two's complement word.
void append_word(std::string& bytes, std::size_t word)
{
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>((word >> 8) & 0xFF);
}

// A decimal constant, with or without a minus, taken modulo 65536 as nasm
// takes a number past a word (with a warning only).
std::optional<std::uint16_t> constant(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    if (text.empty() || !all_of(text, is_digit)) return std::nullopt;
    std::uint16_t value = 0;
    // Wrapping at each digit gives the same remainder as wrapping once at the end: 65537 becomes
    // 1, and -1 becomes FFFFh.
    for (const char digit : text) value = static_cast<std::uint16_t>(value * 10 + (digit - '0'));
    return negative ? static_cast<std::uint16_t>(-value) : value;
}

std::optional<std::string_view> between(std::string_view text, std::string_view prefix, std::string_view suffix)
{
    // The length test keeps prefix and suffix from sharing characters and the subtraction below
    // from wrapping. A text made of just the two gives an empty view, not nullopt, so callers test
    // what they get.
    if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix))
        return std::nullopt;
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

// The piece of an instruction, without its indent; nothing for one the
// compilers do not write.
std::optional<Piece> instruction_piece(std::string_view text)
{
    // The string is built from the view with its length, which keeps the zero byte inside MOV
    // AX,4C00h.
    for (const auto& [form, bytes] : fixed_forms)
        if (text == form) return Piece{.bytes = std::string{bytes}};
    if (const auto name = between(text, variable_load_start, "]"); name && is_variable(*name))
        return Piece{.bytes = "\xA1", .variable = *name};
    if (const auto name = between(text, variable_store_start, variable_store_end); name && is_variable(*name))
        return Piece{.bytes = "\xA3", .variable = *name};
    // A variable load starts with this prefix too, but constant takes only digits after an
    // optional minus, so a load with a malformed name is still refused here.
    if (const auto number = between(text, number_load, "")) {
        if (const auto value = constant(*number)) {
            Piece piece{.bytes = "\xB8"};
            // MOV AX,258 becomes B8 02 01.
            append_word(piece.bytes, *value);
            return piece;
        }
    }
    for (const auto& [mnemonic, jump] : {std::pair{"JMP   ", Jump::jmp}, std::pair{"JNZ   ", Jump::jnz}})
        if (const auto target = between(text, mnemonic, ""); target && is_label_name(*target))
            return Piece{.jump = jump, .label = *target};
    // A program comment is accepted as a piece without bytes, so it takes no room and never gets
    // an entry in line_at.
    if (const auto name = between(text, comment_start, ""); name && (name->empty() || is_variable(*name)))
        return Piece{};
    return std::nullopt;
}

std::optional<Piece> piece_of(std::string_view line)
{
    if (const auto label = between(line, "", label_end); label && is_label_name(*label))
        return Piece{.label = *label, .is_label = true};
    if (const auto text = between(line, instruction_indent, "")) return instruction_piece(*text);
    return std::nullopt;
}

std::size_t size_of(const Piece& piece)
{
    // A jump's bytes stay empty until jump_bytes makes them, so its size comes from near alone. A
    // variable's address counts as two bytes before it is known, which lets every offset be
    // settled before the variables are placed.
    if (piece.jump) return piece.near ? near_size(*piece.jump) : short_jump_size;
    return piece.bytes.size() + (piece.variable.empty() ? 0 : 2);
}

// Each piece's offset in the segment, and the code's end last.
std::vector<std::size_t> offsets_of(const std::vector<Piece>& pieces, std::size_t base)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(pieces.size() + 1);
    std::size_t offset = base;
    // Labels and comments have size 0 and share the offset of what follows: from base 256, pieces
    // of 2, 0 and 3 bytes give 256, 258, 258 and 261.
    for (const Piece& piece : pieces) {
        offsets.push_back(offset);
        offset += size_of(piece);
    }
    offsets.push_back(offset);
    return offsets;
}

std::string message_at(int line, std::string_view text)
{
    return "nasm, listing line " + std::to_string(line) + ": error: " + std::string{text};
}

// Points each jump at its label's piece; nasm's message for a jump to a
// label never defined.
std::optional<std::string> resolve_jumps(std::vector<Piece>& pieces)
{
    std::map<std::string_view, std::size_t> label_piece;
    // emplace keeps the first definition of a label. A second one at another offset is refused
    // later by redefinition, so which one a jump points at makes no difference to accepted code.
    for (std::size_t at = 0; at < pieces.size(); ++at)
        if (pieces[at].is_label) label_piece.emplace(pieces[at].label, at);
    // Only the first undefined label is kept, but the loop goes on, because the other jumps still
    // need their targets for sizing.
    std::optional<std::string> undefined;
    for (Piece& piece : pieces) {
        // A jump without a label is the exit turned into a jump; assemble_code sets its target.
        if (!piece.jump || piece.label.empty()) continue;
        if (const auto label = label_piece.find(piece.label); label != label_piece.end())
            piece.target = label->second;
        else if (!undefined)
            undefined = message_at(piece.line, "symbol `" + std::string{piece.label} + "' not defined");
    }
    return undefined;
}

bool within_short_reach(std::size_t target, std::size_t jump_end)
{
    // Signed, since a backward jump has a negative distance. A short jump at 256 ends at 258, so
    // it reaches a target at 385 (127) but not one at 386.
    const auto distance = static_cast<long long>(target) - static_cast<long long>(jump_end);
    return distance >= -128 && distance <= 127;
}

// Lengthens the jumps out of reach until every short one reaches.
std::vector<std::size_t> sized_jumps(std::vector<Piece>& pieces, std::size_t base)
{
    std::vector<std::size_t> offsets = offsets_of(pieces, base);
    // Lengthening one jump moves the code after it and may push another target out of reach, so
    // the offsets are made anew and all jumps looked at again. A jump never goes back to short, so
    // the loop ends.
    for (bool lengthened = true; lengthened;) {
        lengthened = false;
        for (std::size_t at = 0; at < pieces.size(); ++at) {
            Piece& piece = pieces[at];
            if (!piece.jump || piece.near || piece.target == no_target) continue;
            if (within_short_reach(offsets[piece.target], offsets[at] + short_jump_size)) continue;
            piece.near = true;
            lengthened = true;
        }
        if (lengthened) offsets = offsets_of(pieces, base);
    }
    return offsets;
}

// nasm takes a label defined again at the offset it had; elsewhere it is
// the first error.
std::optional<std::string> redefinition(const std::vector<Piece>& pieces, const std::vector<std::size_t>& offsets)
{
    std::map<std::string_view, std::size_t> offset_of;
    for (std::size_t at = 0; at < pieces.size(); ++at) {
        if (!pieces[at].is_label) continue;
        // The same label twice with nothing but comments or labels between has one offset and
        // passes. This needs the final offsets, so it must run after sized_jumps.
        const auto [known, fresh] = offset_of.emplace(pieces[at].label, offsets[at]);
        if (!fresh && known->second != offsets[at])
            return message_at(pieces[at].line, "label `" + std::string{pieces[at].label} + "' inconsistently redefined");
        known->second = offsets[at];
    }
    return std::nullopt;
}

std::string jump_bytes(const Piece& piece, std::size_t offset, std::size_t target)
{
    std::string bytes;
    if (!piece.near) {
        bytes = piece.jump == Jump::jmp ? "\xEB" : "\x75";
        // The distance counts from the end of the jump: a JMP at 256 to itself gives 256 - 258 =
        // -2, so EB FE.
        bytes += static_cast<char>(static_cast<unsigned char>((target - (offset + short_jump_size)) & 0xFF));
        return bytes;
    }
    bytes = piece.jump == Jump::jmp ? "\xE9" : "\x74\x03\xE9";
    // In a near JNZ the inner JMP ends where the whole five bytes end, so one formula serves both.
    // A JNZ at 256 to 600 has distance 600 - 261 = 339 and becomes 74 03 E9 53 01.
    append_word(bytes, target - (offset + near_size(*piece.jump)));
    return bytes;
}

}  // namespace

std::variant<FormsCode, std::string> assemble_code(const std::vector<std::string_view>& lines,
                                                   const std::set<std::string>& variables, std::size_t base,
                                                   bool exit_jumps_to_end, const VariablePlacer& place_variables)
{
    std::vector<Piece> pieces;
    pieces.reserve(lines.size());
    for (std::size_t at = 0; at < lines.size(); ++at) {
        std::optional<Piece> piece = piece_of(lines[at]);
        if (!piece) return "listing line " + std::to_string(at + 1) + " is not a line the page's assembler takes";
        piece->line = static_cast<int>(at + 1);
        if (!piece->variable.empty() && !variables.contains(std::string{piece->variable}))
            return "listing line " + std::to_string(at + 1) + " names a variable the listing's variables lack";
        // The empty label marks this jump as the one to the code's end. It keeps its line number,
        // so line_at still leads to the exit's line.
        if (exit_jumps_to_end && lines[at] == exit_call) *piece = Piece{.line = piece->line, .jump = Jump::jmp};
        pieces.push_back(std::move(*piece));
    }
    // The message is held back, because a label redefined elsewhere, known only once the jumps are
    // sized, is reported ahead of an undefined one.
    const std::optional<std::string> undefined = resolve_jumps(pieces);
    // One past the last piece is the index of the code's end in offsets. This must be set before
    // sizing, or the jump would be passed over as having no target.
    for (Piece& piece : pieces)
        if (piece.jump && piece.label.empty()) piece.target = pieces.size();
    const std::vector<std::size_t> offsets = sized_jumps(pieces, base);
    if (auto redefined = redefinition(pieces, offsets)) return std::move(*redefined);
    if (undefined) return *undefined;

    // Called once, after every size is settled. The map must hold each variable the code names,
    // since at() below throws for a missing one.
    const std::map<std::string, std::uint16_t> address_of = place_variables(offsets.back());
    FormsCode code;
    code.bytes.reserve(offsets.back() - base);
    for (std::size_t at = 0; at < pieces.size(); ++at) {
        const Piece& piece = pieces[at];
        // Without this, a label would take the offset in line_at first, and the instruction after
        // it could not be entered.
        if (size_of(piece) == 0) continue;
        code.line_at.emplace(static_cast<std::uint16_t>(offsets[at]), piece.line);
        if (piece.jump) {
            code.bytes += jump_bytes(piece, offsets[at], offsets[piece.target]);
            continue;
        }
        code.bytes += piece.bytes;
        if (!piece.variable.empty()) append_word(code.bytes, address_of.at(std::string{piece.variable}));
    }
    return code;
}

std::variant<Assembly, std::string> assemble_forms(const std::vector<std::string_view>& lines,
                                                   const std::set<std::string>& variables)
{
    Assembly assembly;
    // Two bytes for each variable, in the set's name order: with the code ending at 300h, A lies
    // at 300h and B at 302h.
    const auto after_code = [&](std::size_t code_end) {
        std::size_t word = code_end;
        for (const std::string& name : variables) {
            assembly.variable_at.emplace(name, static_cast<std::uint16_t>(word));
            word += 2;
        }
        return assembly.variable_at;
    };
    auto code = assemble_code(lines, variables, code_start, false, after_code);
    if (auto* message = std::get_if<std::string>(&code)) return std::move(*message);
    FormsCode& made = std::get<FormsCode>(code);
    const std::size_t code_end = code_start + made.bytes.size();
    // Offsets and addresses were already cut to 16 bits and may have wrapped for a program this
    // large; returning here drops them. code_end stays a std::size_t until it has passed this
    // test.
    if (made.bytes.size() + 2 * variables.size() > segment_room || code_end > 0xFFFF)
        return std::string{"the program does not fit in one 64K segment"};
    assembly.code_end = static_cast<std::uint16_t>(code_end);
    assembly.image = std::move(made.bytes);
    // These zero words start right at the code's end, which is where after_code put the variables'
    // addresses, so the two must change together.
    assembly.image.append(2 * variables.size(), '\0');
    assembly.line_at = std::move(made.line_at);
    return assembly;
}
