/*
 * Explains a failed compile by comparing two things: the compiler's error text and the way the
 * source begins. Either alone would not do, since a plain mistake in the right kind of source can
 * raise the same error, so a hint needs both to agree. The source is read only as far as its first
 * name and the character after it.
 */
#include "wrong_compiler_hint.h"

#include "character_classes.h"
#include "listing_format.h"

namespace {

std::string_view without_leading_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

// An empty result means the text does not start with a letter. Digits end the name, so "x1 := 2"
// gives "x".
std::string_view leading_name(std::string_view text)
{
    std::size_t length = 0;
    while (length < text.size() && is_letter(text[length])) ++length;
    return text.substr(0, length);
}

bool is_word(std::string_view name, std::string_view word)
{
    if (name.size() != word.size()) return false;
    // Clearing bit 20h turns a lower-case letter into its capital ('b', 62h, becomes 'B', 42h), so
    // "begin" matches "BEGIN". This holds for letters only, which is all leading_name returns, and
    // the word must be given in capitals.
    for (std::size_t at = 0; at < name.size(); ++at)
        if ((name[at] & ~0x20) != word[at]) return false;
    return true;
}

// progcomp asks for BEGIN before anything but PROGRAM, so a source that
// starts "name :" was meant as an assignment.
bool starts_as_assignment(std::string_view source)
{
    // For "  x := 3.5" the name is "x" and what follows, blanks dropped, is ":= 3.5", so the
    // answer is true.
    const std::string_view text = without_leading_blanks(source);
    const std::string_view name = leading_name(text);
    return !name.empty() && without_leading_blanks(text.substr(name.size())).starts_with(':');
}

// The assignment compilers ask for ':=' (barecomp for ':') only after the
// name the source starts with.
bool starts_as_program(std::string_view compiler, const std::string& error, std::string_view source)
{
    const bool after_first_name = error == expected_message("':='") || (compiler == "barecomp" && error == expected_message("':'"));
    const std::string_view name = leading_name(without_leading_blanks(source));
    return after_first_name && (is_word(name, "BEGIN") || is_word(name, "PROGRAM"));
}

}  // namespace

std::optional<std::string> wrong_compiler_hint(std::string_view compiler, std::string_view source,
                                               const CompilerOutput& whole)
{
    // This test must come first: the error is dereferenced below.
    if (!whole.error) return std::nullopt;
    if (compiler == "progcomp" && *whole.error == expected_message("BEGIN") && starts_as_assignment(source))
        return "progcomp wants a program, BEGIN ... END.; an assignment alone is for spacedcomp (--compiler spacedcomp).";
    if (compiler != "progcomp" && starts_as_program(compiler, *whole.error, source))
        return std::string{compiler} +
               " takes one assignment, name := expression; a program, BEGIN ... END., is for progcomp (--compiler progcomp).";
    return std::nullopt;
}
