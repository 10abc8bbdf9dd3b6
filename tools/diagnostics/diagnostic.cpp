#include "diagnostic.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "compile_hint.h"
#include "wrong_compiler_hint.h"

namespace {

std::string stop_message(int number)
{
    if (number == 202) return "nesting too deep for the compiler's stack (run-time error 202)";
    return "the compiler stopped with run-time error " + std::to_string(number);
}

std::string line_of(std::string_view source, int line)
{
    std::size_t start = 0;
    for (int at = 1; at < line && start <= source.size(); ++at) {
        const std::size_t end = source.find('\n', start);
        start = end == std::string_view::npos ? source.size() + 1 : end + 1;
    }
    if (start > source.size()) return "";
    std::string_view text = source.substr(start, source.substr(start).find('\n'));
    if (text.ends_with('\r')) text.remove_suffix(1);
    return std::string{text};
}

// GCC's colours: the locus bold, the error and its caret bold red, a note bold cyan.
constexpr std::string_view bold = "\x1b[01m\x1b[K";
constexpr std::string_view bold_red = "\x1b[01;31m\x1b[K";
constexpr std::string_view bold_cyan = "\x1b[01;36m\x1b[K";
constexpr std::string_view plain = "\x1b[m\x1b[K";

std::string coloured(std::string_view text, std::string_view colour, bool on)
{
    return on ? std::string{colour} + std::string{text} + std::string{plain} : std::string{text};
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// How many bytes a UTF-8 character starting with the byte has, or 0 for none.
std::size_t length_led_by(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of the UTF-8 character starting the text, or 0 when its bytes are none.
std::size_t utf8_length(std::string_view text)
{
    const std::size_t length = text.empty() ? 0 : length_led_by(static_cast<unsigned char>(text[0]));
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t at = 1; at < length; ++at)
        if (!is_continuation_byte(text[at])) return 0;
    return length;
}

std::string hex_byte(unsigned char byte, const char* form)
{
    char text[16];
    std::snprintf(text, sizeof text, form, byte);
    return text;
}

// Appends the text as a terminal shows it, tabs expanded to stops of eight
// and a UTF-8 character one column wide; a control character and a byte
// that is no UTF-8 are written out as GCC writes them, <U+001B> and <ff>,
// so that they cannot act on the terminal. Returns the display column after it.
std::size_t append_shown(std::string_view text, std::size_t display, std::string& shown)
{
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8_length(text);
        std::string character;
        if (byte == '\t') character.assign((display / 8 + 1) * 8 - display, ' ');
        else if (byte < 0x20 || byte == 0x7F) character = hex_byte(byte, "<U+%04X>");
        else if (length == 0) character = hex_byte(byte, "<%02x>");
        else character = text.substr(0, length);
        shown += character;
        display += length > 1 ? 1 : character.size();
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return display;
}

struct ShownLine {
    std::string text;
    std::size_t caret_at = 0;  // display column of the marked character
};

// The line with the character at byte `marked` coloured as the caret is.
ShownLine show_line(std::string_view line, std::size_t marked, bool colour)
{
    marked = std::min(marked, line.size());
    const std::size_t marked_end = std::min(marked + std::max<std::size_t>(utf8_length(line.substr(marked)), 1), line.size());

    ShownLine shown;
    shown.caret_at = append_shown(line.substr(0, marked), 0, shown.text);
    std::string character;
    const std::size_t after = append_shown(line.substr(marked, marked_end - marked), shown.caret_at, character);
    if (!character.empty()) shown.text += coloured(character, bold_red, colour);
    append_shown(line.substr(marked_end), after, shown.text);
    return shown;
}

}  // namespace

Diagnostic diagnose(std::string_view file, std::string_view compiler, std::string_view source,
                    const CompilerOutput& whole, const StopPosition& stop)
{
    Diagnostic diagnostic{std::string{file}, stop.line, stop.column, "", std::nullopt, line_of(source, stop.line)};
    diagnostic.message = whole.error ? *whole.error : stop_message(whole.stop.value_or(whole.status));
    diagnostic.hint = wrong_compiler_hint(compiler, source, whole);
    if (!diagnostic.hint) diagnostic.hint = compile_hint(compiler, source, whole, stop);
    return diagnostic;
}

std::string diagnostic_text(const Diagnostic& diagnostic, bool colour)
{
    const std::string locus =
        diagnostic.file + ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) + ":";
    std::string text = coloured(locus, bold, colour) + " " + coloured("error: ", bold_red, colour) +
                       diagnostic.message + "\n";

    const std::string number = std::to_string(diagnostic.line);
    const std::size_t gutter = std::max<std::size_t>(5, number.size());
    const ShownLine shown = show_line(diagnostic.source_line, static_cast<std::size_t>(diagnostic.column - 1), colour);
    text += std::string(gutter - number.size(), ' ') + number + " | " + shown.text + "\n";
    text += std::string(gutter, ' ') + " | " + std::string(shown.caret_at, ' ') + coloured("^", bold_red, colour) + "\n";
    if (diagnostic.hint) text += coloured("hint: ", bold_cyan, colour) + *diagnostic.hint + "\n";
    return text;
}

std::string diagnostic_json(const Diagnostic& diagnostic)
{
    const nlohmann::ordered_json json = {{"kind", "error"},
                                 {"file", diagnostic.file},
                                 {"line", diagnostic.line},
                                 {"column", diagnostic.column},
                                 {"message", diagnostic.message},
                                 {"hint", diagnostic.hint ? nlohmann::ordered_json(*diagnostic.hint) : nlohmann::ordered_json(nullptr)}};
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
