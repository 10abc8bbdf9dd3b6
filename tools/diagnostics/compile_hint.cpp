/*
 * Turns the place where a compile stopped into one sentence of advice, or nothing when no known
 * cause fits. Cases told by the error message or the end of the text are settled first; otherwise
 * the character the compiler stopped on is examined together with the text before it. The tests
 * run from specific to general and the first match wins, so their order is part of the logic.
 * Source text is only viewed, and each hint is returned as a new string.
 */
#include "compile_hint.h"

#include <algorithm>
#include <array>

#include "character_classes.h"
#include "listing_format.h"

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The text before `end` with its trailing blanks dropped.
std::string_view before_blanks(std::string_view source, std::size_t end)
{
    std::string_view before = source.substr(0, end);
    while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
    return before;
}

// `word` must be given in capitals, since only the text is raised. A letter just before the match
// refuses it, so "append" does not end with the word END, but "1end" does.
bool ends_with_word(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) return false;
    const std::string_view tail = text.substr(text.size() - word.size());
    for (std::size_t at = 0; at < word.size(); ++at)
        if (upper(tail[at]) != word[at]) return false;
    return text.size() == word.size() || !is_letter(text[text.size() - word.size() - 1]);
}

bool is_word_char(char c) { return is_letter(c) || is_digit(c); }

// The name or number that starts at `at`, in capitals.
std::string word_at(std::string_view source, std::size_t at)
{
    std::string word;
    while (at < source.size() && is_word_char(source[at])) word += upper(source[at++]);
    return word;
}

// The '(' counts because a name beside one belongs to a larger expression. The missing-operand
// hint has to exclude it again.
bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '('; }

// The name or number that ends `text`, as written, or nothing when it is
// not a whole operand (a parenthesis ends it, or an operator stands before).
std::string operand_before(std::string_view text)
{
    // In "x + 25" the 25 is refused, because quoting it alone would misstate the left side of the
    // comparison.
    std::size_t start = text.size();
    while (start > 0 && is_word_char(text[start - 1])) --start;
    const std::string_view before = before_blanks(text, start);
    if (start == text.size() || (!before.empty() && is_operator(before.back()))) return {};
    return std::string{text.substr(start)};
}

// Mirrors operand_before: "10 THEN" gives 10, while "b + 1" gives nothing. A ')' does not refuse
// the operand, so "b)" gives b.
std::string operand_after(std::string_view source, std::size_t at)
{
    while (at < source.size() && is_blank(source[at])) ++at;
    std::size_t end = at;
    while (end < source.size() && is_word_char(source[end])) ++end;
    std::size_t next = end;
    while (next < source.size() && is_blank(source[next])) ++next;
    if (end == at || (next < source.size() && is_operator(source[next]))) return {};
    return std::string{source.substr(at, end - at)};
}

// Each pattern is non-zero exactly when its comparison holds. For a < b, 3 and 4 give 4 / 4 = 1,
// while 4 and 4 give 4 / 5 = 0. The bracketed limits keep the divisor from being 0, as 65535 + 1
// wraps to 0.
struct ComparisonIdiom {
    std::string_view op;
    std::string_view written;  // $a and $b stand for the two operands
};

// The arithmetic that stands for each comparison, unsigned as * and / are.
constexpr std::array<ComparisonIdiom, 6> comparison_idioms{{
    {"<>", "$a - $b"},
    {"<=", "$b / $a ($a not 0)"},
    {">=", "$a / $b ($b not 0)"},
    {"=", "IF $a - $b THEN BEGIN END ELSE and the statement"},
    {"<", "$b / ($a + 1) ($a not 65535)"},
    {">", "$a / ($b + 1) ($b not 65535)"},
}};

std::string with_operands(std::string_view written, const std::string& a, const std::string& b)
{
    std::string text;
    for (std::size_t at = 0; at < written.size(); ++at) {
        // Each '$' must have a letter after it, because the next character is read unchecked; 'a'
        // picks the left operand and anything else the right.
        if (written[at] != '$') text += written[at];
        else text += written[++at] == 'a' ? a : b;
    }
    return text;
}

// The compiler stopped on the comparison at `at` (a <, > or =): the idiom
// for it, with the learner's own operands where each is a name or a number,
// else with a and b. Two-character operators come
// first in the table, so the longest one is taken.
std::string comparison_hint(std::string_view source, std::size_t at)
{
    const std::string_view rest = source.substr(at);
    // The result is used without a check: a text starting with <, > or = matches at least the
    // one-character entry. For "IF x < 10 THEN" the operands are x and 10, and the advice is 10 /
    // (x + 1).
    const ComparisonIdiom& idiom = *std::find_if(comparison_idioms.begin(), comparison_idioms.end(),
                                                 [&](const ComparisonIdiom& each) { return rest.starts_with(each.op); });
    std::string left = operand_before(before_blanks(source, at));
    std::string right = operand_after(source, at + idiom.op.size());
    // Both names are replaced together, so a placeholder is never mixed with one of the learner's
    // own names.
    if (left.empty() || right.empty()) {
        left = "a";
        right = "b";
    }
    return "There are no comparison operators: a condition is true when it is not zero. For " + left + " " +
           std::string{idiom.op} + " " + right + " write " + with_operands(idiom.written, left, right) + ".";
}

std::string end_of_text_hint(std::string_view compiler, std::string_view source, const std::string& error)
{
    // Tested before the missing END, since a text whose last byte is a period most likely lacks
    // only the line end.
    if (compiler == "progcomp" && source.ends_with('.'))
        return "progcomp reads one character after the final period, so the program must end with a line end.";
    if (compiler == "progcomp" && (error == expected_message("Name") || error == expected_message("';'")))
        return "The text ended inside a block: is END. missing? The program ends with END and a period, and each "
               "BEGIN with its own END.";
    return "The text ended inside a statement, an expression or a block: something is missing before its end.";
}

// Words a Pascal learner writes first, which this language has no use for.
std::optional<std::string> pascal_word_hint(std::string_view source, std::size_t at, const std::string& error)
{
    // A word such as VAR or FOR is itself read as a variable name, so the compiler stops on what
    // follows it and the word is found at the end of `read`. MOD and AND come after an operand, so
    // the stop is on their first letter and `word` holds them.
    const std::string_view read = before_blanks(source, at);
    const std::string word = word_at(source, at);
    if (word == "MOD" || word == "DIV")
        return "There is no mod or div: / divides whole numbers (7 / 2 is 3), and a mod b is a - a / b * b.";
    if (ends_with_word(read, "VAR"))
        return "There are no declarations: every name is a variable, which starts at 0 or at its input's value.";
    if (error == expected_message("':='") && (ends_with_word(read, "WRITELN") || ends_with_word(read, "WRITE")))
        return "There is no output statement: the run shows every variable's final value, and the stepper each step.";
    if (word == "AND" || word == "OR" || word == "NOT")
        return "There is no AND, OR or NOT: a condition is true when it is not zero. For a AND b write IF a THEN IF b "
               "THEN s; for a OR b, IF a THEN s ELSE IF b THEN s; for NOT a, IF a THEN BEGIN END ELSE s.";
    if (error == expected_message("':='") && ends_with_word(read, "FOR"))
        return "There is no FOR loop: count with WHILE. From 1 to 10: i := 1; WHILE i - 11 DO BEGIN s; i := i + 1; "
               "END.";
    return std::nullopt;
}

// A byte outside ASCII: an accented letter, a typographic quote, a
// multiplication sign pasted from a word processor.
bool is_outside_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

std::optional<std::string> character_hint(std::string_view compiler, std::string_view source,
                                          const std::string& error, std::size_t at)
{
    const char stopped_on = source[at];
    // This is the byte directly before the stop, blank or not, whereas `read` skips back over
    // blanks; "x1" and "x 1" must be told apart below.
    const char before = at > 0 ? source[at - 1] : '\0';
    const std::string_view read = before_blanks(source, at);
    const bool line_end_before = source.substr(read.size(), at - read.size()).find('\n') != std::string_view::npos;
    // barecomp can ask for the ':' by itself, so that message also counts as a missing assignment
    // sign.
    const bool wants_assignment =
        error == expected_message("':='") || (compiler == "barecomp" && error == expected_message("':'"));

    if (is_letter(before) && (is_digit(stopped_on) || stopped_on == '_'))
        return "Names are letters only: a digit or _ ends the name.";
    if (wants_assignment && stopped_on == '=') return "Assignment is written := (a colon, then an equals sign).";
    if (compiler == "barecomp" && is_blank(stopped_on))
        return "barecomp takes no blanks or line ends inside the assignment.";
    if (stopped_on == '{') return "There are no comments in this language.";
    // An '=' gets here only where no assignment was due, so it can be taken as a comparison.
    if (stopped_on == '<' || stopped_on == '>' || (stopped_on == '=' && !wants_assignment))
        return comparison_hint(source, at);
    if (stopped_on == '%') return "The only operators are + - * /.";
    // Must precede the missing-operand test, which would also match 2 * -3 because the text read
    // ends with '*'.
    if (error == expected_message("Integer") && (stopped_on == '+' || stopped_on == '-'))
        return "A sign may stand only at the start of an expression: write 2 * (-3), not 2 * -3.";
    // In "x := 1; ELSE y" the ELSE is read as a variable and the stop is on y. Taking 4 off drops
    // the word ELSE, which ends_with_word has just found, so the size cannot go below zero.
    if (error == expected_message("':='") && ends_with_word(read, "ELSE") &&
        before_blanks(read, read.size() - 4).ends_with(';'))
        return "No ';' before ELSE: the ';' ends the IF statement.";
    if (error == expected_message("':='") && ends_with_word(read, "END"))
        return "END stands where a statement starts, so it is read as a variable: is an UNTIL missing, or a statement?";
    if (std::optional<std::string> hint = pascal_word_hint(source, at, error)) return hint;
    // Digits are needed on both sides, so 3.5 matches but the period of "END." does not.
    if (stopped_on == '.' && is_digit(before) && at + 1 < source.size() && is_digit(source[at + 1]))
        return "Numbers are whole and unsigned: there are no fractions (7 / 2 is 3).";
    // The stop is on the second star. The missing-operand test below would match here too, so this
    // one comes first.
    if (stopped_on == '*' && before == '*') return "There is no ** (power): multiply, as in x * x.";
    if (error == expected_message("Integer") && !read.empty() && is_operator(read.back()) && read.back() != '(')
        return std::string{"The "} + read.back() + " needs an operand after it: a name, a number or (expression).";
    // Catches both x += 1 and x++, as the stop is on the first sign in each case.
    if (wants_assignment && (stopped_on == '+' || stopped_on == '-'))
        return std::string{"There is no "} + stopped_on + "= or " + stopped_on + stopped_on + ": write x := x " +
               stopped_on + " 1.";
    if (is_outside_ascii(stopped_on))
        return "The language is plain ASCII: names are the letters A to Z, and no other letter, sign or "
               "typographic quote is read.";
    // A late guess: the statement may lack its ';' only if a line end lies between the last text
    // read and the stop.
    if (error == expected_message("';'") && line_end_before)
        return "Every statement ends with ';': the line before may need one.";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> compile_hint(std::string_view compiler, std::string_view source, const CompilerOutput& whole,
                                        const StopPosition& stop)
{
    // A run-time stop has no error message, so it gets no hint here.
    if (!whole.error) return std::nullopt;
    if (*whole.error == "Unexpected end of file") return end_of_text_hint(compiler, source, *whole.error);
    // Without this test the mark's first byte could be taken for a pasted non-ASCII character, and
    // the advice would point at something the learner cannot see.
    if (*whole.error == expected_message("Name") && source.starts_with(byte_order_mark) &&
        stop.offset <= byte_order_mark.size())
        return "The file starts with invisible bytes (a UTF-8 byte-order mark): save it without one.";
    // Stands before the at_end test, so a text that ends without its final period gets this exact
    // advice and not the general one.
    if (*whole.error == expected_message("'.'")) return "The program ends with END and a period.";
    if (stop.at_end) return end_of_text_hint(compiler, source, *whole.error);
    // With nothing read there is no character to examine, and offset - 1 would wrap round to a
    // huge index.
    if (stop.offset == 0) return std::nullopt;
    // The offset counts bytes read, so the last one read is at offset - 1. character_hint indexes
    // it unchecked, so the offset must not exceed the source size; stop_position caps it.
    return character_hint(compiler, source, *whole.error, stop.offset - 1);
}
