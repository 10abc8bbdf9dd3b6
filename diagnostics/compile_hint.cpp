/*
 * Turns a compiler's error message and the place where it stopped into one sentence of advice, or
 * nothing when no rule fits. compile_hint first settles the cases that the message or the end of
 * the text decides. What remains goes to character_hint, which looks at the character stopped on
 * and the text before it. Its rules are tried in order and the first match wins.
 */
#include "compile_hint.h"

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The compilers' own classes: ASCII letters in either case, and four blanks.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text before `end` with its trailing blanks dropped.
std::string_view before_blanks(std::string_view source, std::size_t end)
{
    std::string_view before = source.substr(0, end);
    while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
    return before;
}

// The word must be given in capitals, since only the text is folded. A letter just before it rules
// it out: "APPEND" does not end with the word END, but "1;end" does.
bool ends_with_word(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) return false;
    const std::string_view tail = text.substr(text.size() - word.size());
    for (std::size_t at = 0; at < word.size(); ++at)
        if (upper(tail[at]) != word[at]) return false;
    return text.size() == word.size() || !is_letter(text[text.size() - word.size() - 1]);
}

std::string end_of_text_hint(std::string_view compiler, std::string_view source)
{
    if (compiler == "progcomp" && source.ends_with('.'))
        return "progcomp reads one character after the final period, so the program must end with a line end.";
    return "The text ended inside a statement, an expression or a block: something is missing before its end.";
}

std::optional<std::string> character_hint(std::string_view compiler, std::string_view source,
                                          const std::string& error, std::size_t at)
{
    const char stopped_on = source[at];
    // At the start of the text NUL stands in, which is neither a letter nor a blank.
    const char before = at > 0 ? source[at - 1] : '\0';
    const std::string_view read = before_blanks(source, at);
    // True when a line end lies among the blanks just before the stop. For "A := 1", a line end
    // and "B", stopped on B, the blanks hold the line end, so the missing ";" belongs to the line
    // above.
    const bool line_end_before = source.substr(read.size(), at - read.size()).find('\n') != std::string_view::npos;
    const bool wants_assignment = error == "':=' Expected" || (compiler == "barecomp" && error == "':' Expected");

    if (is_letter(before) && (is_digit(stopped_on) || stopped_on == '_'))
        return "Names are letters only: a digit or _ ends the name.";
    if (wants_assignment && stopped_on == '=') return "Assignment is written := (a colon, then an equals sign).";
    if (compiler == "barecomp" && is_blank(stopped_on))
        return "barecomp takes no blanks or line ends inside the assignment.";
    if (stopped_on == '{') return "There are no comments in this language.";
    if (stopped_on == '<' || stopped_on == '>' || (stopped_on == '=' && !wants_assignment))
        return "There are no comparison operators: a condition is true when it is not zero (a - b for a <> b).";
    if (stopped_on == '%') return "The only operators are + - * /.";
    if (error == "Integer Expected" && (stopped_on == '+' || stopped_on == '-'))
        return "A sign may stand only at the start of an expression: write 2 * (-3), not 2 * -3.";
    // In "IF A THEN B := 1; ELSE C" the ";" has ended the IF, so ELSE is taken for a variable and
    // the stop falls on C. Taking the 4 letters of ELSE and the blanks off the text read leaves
    // the ";" at its end.
    if (error == "':=' Expected" && ends_with_word(read, "ELSE") && before_blanks(read, read.size() - 4).ends_with(';'))
        return "No ';' before ELSE: the ';' ends the IF statement.";
    // A REPEAT body ends only at UNTIL, so an END inside it goes to compile_assign as a name.
    if (error == "':=' Expected" && ends_with_word(read, "END"))
        return "END stands where a statement starts, so it is read as a variable: is an UNTIL missing, or a statement?";
    if (error == "';' Expected" && line_end_before) return "Every statement ends with ';': the line before may need one.";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> compile_hint(std::string_view compiler, std::string_view source, const CompilerOutput& whole,
                                        const StopPosition& stop)
{
    if (!whole.error) return std::nullopt;
    if (*whole.error == "Unexpected end of file") return end_of_text_hint(compiler, source);
    if (*whole.error == "Name Expected" && source.starts_with(byte_order_mark) && stop.offset <= byte_order_mark.size())
        return "The file starts with invisible bytes (a UTF-8 byte-order mark): save it without one.";
    // Asked before at_end, so that a text that stops right after its last END gets this answer and
    // not the general one.
    if (*whole.error == "'.' Expected") return "The program ends with END and a period.";
    if (stop.at_end) return end_of_text_hint(compiler, source);
    // The offset is one past the character stopped on; at 0 there is no such character, and
    // subtracting 1 would wrap around.
    if (stop.offset == 0) return std::nullopt;
    return character_hint(compiler, source, *whole.error, stop.offset - 1);
}
