// The text of random sources: every name in random case, keywords too, and
// blanks where the scanner allows them.

#include "random_source.h"

#include <array>

namespace {

// Turns expression and program trees into source text by recursion: statement lists into
// statements, and these into expressions, terms and factors, each level returning a string that
// its caller joins. The blanks flag passes unchanged from bare or spaced down to the factors and
// decides whether gaps may appear between tokens. Every random choice draws on the maker's one
// generator, so the text depends on the seed and on the calls made before.
constexpr std::array gaps = {"", "", " ", "  ", "\t", "\n", "\r\n", " \r\n\t"};

}  // namespace

std::string SourceMaker::gap(bool needed)
{
    // Two of the eight entries are empty, so a gap is left out a quarter of the time; where one is
    // needed, that quarter becomes a single blank.
    const std::string chosen = gaps[static_cast<std::size_t>(pick(0, static_cast<int>(gaps.size()) - 1))];
    return needed && chosen.empty() ? " " : chosen;
}

// The needed gaps on both sides keep a keyword from running into a neighbouring name or number, so
// callers can join the pieces directly.
std::string SourceMaker::keyword(const char* word)
{
    std::string text = word;
    for (char& c : text)
        if (chance(30)) c = static_cast<char>(c - 'A' + 'a');
    return gap(true) + text + gap(true);
}

std::string SourceMaker::written(const Factor& factor, bool blanks)
{
    // Drawn once, so both brackets get the same gap. With blanks on, it is drawn for numbers and
    // names too, which moves the generator on though nothing is written.
    const std::string space = blanks ? gap() : "";
    if (factor.nested) return "(" + space + written(*factor.nested, blanks) + space + ")";
    // Leading zeros leave the value alone, 7 becoming 007. A constant above 65535 is written in
    // full, not reduced.
    if (factor.constant) return (chance(5) ? "00" : "") + std::to_string(*factor.constant);
    std::string text = factor.variable;
    for (char& c : text)
        if (chance(40)) c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string SourceMaker::written(const Term& term, bool blanks)
{
    std::string text = written(term.factors[0], blanks);
    // Operator i stands between factors i and i + 1, so there must be one more factor than
    // operators.
    for (std::size_t i = 0; i < term.operators.size(); ++i)
        text += (blanks ? gap() : "") + term.operators[i] + (blanks ? gap() : "") + written(term.factors[i + 1], blanks);
    return text;
}

std::string SourceMaker::written(const Expression& expression, bool blanks)
{
    std::string text = expression.sign ? std::string{expression.sign} + (blanks ? gap() : "") : "";
    text += written(expression.terms[0], blanks);
    for (std::size_t i = 0; i < expression.operators.size(); ++i)
        text += (blanks ? gap() : "") + expression.operators[i] + (blanks ? gap() : "") +
                written(expression.terms[i + 1], blanks);
    return text;
}

// Leaves out only the gaps; letter case and leading zeros still vary.
std::string SourceMaker::bare(const Expression& expression) { return written(expression, false); }

std::string SourceMaker::spaced(const Expression& expression) { return written(expression, true); }

namespace {

// if_else counts too, since its own ELSE part may end in an IF without one.
bool is_if(const Statement& statement)
{
    return statement.kind == Statement::Kind::if_then || statement.kind == Statement::Kind::if_else;
}

}  // namespace

// Loops carry their counter with them: each is a block that sets the
// counter, then the loop, whose body ends by moving the counter on.
std::string SourceMaker::written(const Statement& statement)
{
    using Kind = Statement::Kind;
    const auto block = [this](const std::vector<Statement>& statements, const std::string& last) {
        // The body's last statement already has its ";", so last must be empty or bring its own.
        return keyword("BEGIN") + written(statements) + last + keyword("END");
    };
    // One statement stands alone, except an IF before an ELSE, which would take that ELSE for its own.
    const auto part = [&](const std::vector<Statement>& statements, bool before_else) {
        // An empty list goes into a block as well, since there is no single statement to stand
        // alone.
        return statements.size() == 1 && !(before_else && is_if(statements[0])) ? written(statements[0])
                                                                                : block(statements, "");
    };
    const std::string counter = statement.counter;
    const std::string count = std::to_string(statement.count);
    switch (statement.kind) {
    case Kind::assign:
        return gap() + statement.target + gap() + ":=" + gap() + spaced(statement.expression);
    case Kind::if_then:
        return keyword("IF") + spaced(statement.expression) + keyword("THEN") + part(statement.body, false);
    case Kind::if_else:
        return keyword("IF") + spaced(statement.expression) + keyword("THEN") + part(statement.body, true) +
               keyword("ELSE") + part(statement.otherwise, false);
    case Kind::while_loop: {
        const std::string step = counter + ":=" + counter + (statement.counts_up ? "+1;" : "-1;");
        // With count 3, counting down tests 3, 2, 1, 0 and counting up tests 3-0, 3-1, 3-2, 3-3:
        // three rounds either way, and none for count 0.
        const std::string condition = statement.counts_up ? count + "-" + counter : counter;
        return keyword("BEGIN") + counter + ":=" + (statement.counts_up ? "0" : count) + ";" + keyword("WHILE") +
               condition + keyword("DO") + block(statement.body, step) + ";" + keyword("END");
    }
    case Kind::repeat_loop:
        // With count 3 the test gives 1/3 = 0, 2/3 = 0, then 3/3 = 1, which ends the loop after
        // three rounds. Count must be at least 1, or the first UNTIL divides by zero.
        return keyword("BEGIN") + counter + ":=0;" + keyword("REPEAT") + written(statement.body) + counter + ":=" +
               counter + "+1;" + keyword("UNTIL") + counter + "/" + count + ";" + keyword("END");
    }
    return {};
}

// Each statement followed by its ";".
std::string SourceMaker::written(const std::vector<Statement>& statements)
{
    std::string text;
    for (const Statement& statement : statements) text += written(statement) + gap() + ";" + gap();
    return text;
}

std::string SourceMaker::spaced(const Program& program)
{
    // Half of the programs start straight at BEGIN, so both forms occur.
    const std::string header = chance(50) ? keyword("PROGRAM") + "random" + gap() + ";" : "";
    return header + keyword("BEGIN") + written(program.statements) + keyword("END") + ".\n";
}
