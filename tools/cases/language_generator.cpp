/*
 * Builds random syntax trees for assignments and whole programs and hands them to SourceMaker's
 * text to be spelled out. The purpose splits the work: form explores the grammar with odd names,
 * long numbers and deep nesting, while meaning makes programs fit to be run, with few variables,
 * mostly non-zero divisors and loops that end. Statements call expression, which goes through term
 * and factor and back; a level count that falls at each nesting ends the recursion. Each choice
 * draws from the same random source, so adding or reordering a draw changes the texts that follow.
 */
#include "language_generator.h"

#include <algorithm>

namespace {

// Shares no name with counter_names, so a random assignment in a program for meaning cannot
// disturb a loop counter.
constexpr std::array data_names = {"A", "B", "C", "X", "Y", "Z", "N", "TOTAL"};
constexpr std::array counter_names = {"I", "J", "K"};
constexpr std::size_t meaningful_nesting = 3;
// From depth 2 on only assignments are made, which also keeps counted_loop's index inside
// counter_names.
constexpr std::size_t deepest_meaningful_statement = counter_names.size() - 1;

Factor name_factor(std::string name)
{
    return {"", std::move(name), nullptr};
}

Factor number_factor(std::size_t value)
{
    return {std::to_string(value), "", nullptr};
}

Expression of(Factor factor)
{
    return {0, {Term{{std::move(factor)}, ""}}, ""};
}

// Multiplication and division join two factors in one term; addition and subtraction join two
// terms. Either way there is one operator fewer than operands.
Expression joined(Factor left, char operation, Factor right)
{
    if (operation == '*' || operation == '/') return {0, {Term{{std::move(left), std::move(right)}, {operation}}}, ""};
    return {0, {Term{{std::move(left)}, ""}, Term{{std::move(right)}, ""}}, {operation}};
}

Statement assign(std::string target, Expression value)
{
    return {Statement::Kind::assign, std::move(target), std::move(value), {}, {}};
}

Statement block(std::vector<Statement> statements)
{
    return {Statement::Kind::block, "", {}, std::move(statements), {}};
}

bool is_if(const Statement& statement)
{
    return statement.kind == Statement::Kind::if_then || statement.kind == Statement::Kind::if_else;
}

}  // namespace

bool is_statement_word(std::string_view upper_case_name)
{
    return std::find(statement_words.begin(), statement_words.end(), upper_case_name) != statement_words.end();
}

// For meaning, a small set of names makes variables recur, so that values flow from one statement
// to another.
std::string SourceMaker::name()
{
    if (purpose_ == Purpose::meaning) return data_names[rng_.below(data_names.size())];
    // Mostly short; now and then long enough to be cut in the listing.
    const std::size_t length = rng_.percent(3)   ? rng_.between(240, 269)
                               : rng_.percent(1) ? rng_.between(256, 655)
                                                 : rng_.between(1, rng_.percent(80) ? 3 : 12);
    std::string made;
    for (std::size_t i = 0; i < length; ++i) made += static_cast<char>('A' + rng_.below(26));
    return made;
}

// A statement word as target would be read as the start of that statement, so it gets an X: WHILE
// becomes WHILEX.
std::string SourceMaker::target()
{
    std::string made = name();
    if (is_statement_word(made)) made += 'X';
    return made;
}

// Divisors for meaning are mostly constants from 1 to 9, so that most runs
// end normally; numbers for form are now and then hundreds of digits long.
std::string SourceMaker::number(bool divisor)
{
    if (purpose_ == Purpose::meaning) {
        // Other than as a divisor, about 70% are 0 to 20, 21% any 16-bit word, and 9% lie above
        // 65535 to exercise wrapping.
        const std::size_t value = divisor            ? rng_.between(1, 9)
                                  : rng_.percent(70) ? rng_.between(0, 20)
                                  : rng_.percent(70) ? rng_.between(0, 65535)
                                                     : rng_.between(65536, 199999);
        return (rng_.percent(5) ? "00" : "") + std::to_string(value);
    }
    const std::size_t digits = rng_.percent(2) ? rng_.between(6, 405) : rng_.between(1, 6);
    std::string made;
    for (std::size_t i = 0; i < digits; ++i) made += static_cast<char>('0' + rng_.below(10));
    return made;
}

std::size_t SourceMaker::expression_levels()
{
    if (purpose_ == Purpose::meaning) return meaningful_nesting;
    return rng_.percent(5) ? rng_.between(4, 15) : rng_.below(4);
}

// At level 0 nothing nests, which ends the recursion. A divisor is a plain number about 81% of the
// time (0.92 * 0.88), as a name or a nested expression may turn out to be zero.
Factor SourceMaker::factor(std::size_t levels, bool divisor)
{
    Factor made;
    if (levels > 0 && rng_.percent(divisor ? 8 : 15))
        made.nested = std::make_shared<Expression>(expression(levels - 1, false));
    else if (rng_.percent(divisor ? 12 : 45))
        made.name = name();
    else
        made.number = number(divisor);
    return made;
}

Term SourceMaker::term(std::size_t levels)
{
    Term made{{factor(levels, false)}, ""};
    for (std::size_t more = rng_.below(3); more > 0; --more) {
        const char operation = rng_.percent(50) ? '*' : '/';
        made.operators += operation;
        // Only a factor after '/' counts as a divisor.
        made.factors.push_back(factor(levels, operation == '/'));
    }
    return made;
}

Expression SourceMaker::expression(std::size_t levels, bool top)
{
    Expression made;
    // 0 stands for no sign.
    made.sign = rng_.percent(15) ? '-' : rng_.percent(5) ? '+' : 0;
    made.terms.push_back(term(levels));
    for (std::size_t more = rng_.below(top ? 4 : 3); more > 0; --more) {
        made.operators += rng_.percent(50) ? '+' : '-';
        made.terms.push_back(term(levels));
    }
    return made;
}

Expression SourceMaker::expression()
{
    return expression(expression_levels(), true);
}

Statement SourceMaker::assignment()
{
    // Drawn in a statement of its own: the order in which call arguments are evaluated is
    // unspecified, and the same seed could otherwise give different texts.
    std::string made_target = target();
    return assign(std::move(made_target), expression());
}

// An empty statement must not stand before ELSE, which would be taken as
// the target of an assignment.
Statement SourceMaker::form_statement(std::size_t levels, bool before_else)
{
    using Kind = Statement::Kind;
    // At level 0 only the first two kinds remain, an assignment or an empty statement, so nesting
    // ends.
    const std::size_t kind = levels == 0 ? rng_.below(2) : rng_.below(6);
    if (kind == 1 && !before_else) return {};
    if (kind <= 1) return assignment();
    Statement made;
    if (kind == 2) {
        const bool with_else = rng_.percent(50);
        made.kind = with_else ? Kind::if_else : Kind::if_then;
        made.expression = expression(expression_levels() / 2, true);
        // The body stands before an ELSE if this IF has one or if an enclosing IF's ELSE follows,
        // so either forbids an empty statement.
        made.body.push_back(form_statement(levels - 1, with_else || before_else));
        if (with_else) made.otherwise.push_back(form_statement(levels - 1, before_else));
    } else if (kind == 3) {
        made.kind = Kind::while_loop;
        made.expression = expression(expression_levels() / 2, true);
        made.body.push_back(form_statement(levels - 1, before_else));
    } else if (kind == 4) {
        made.kind = Kind::repeat_loop;
        // The list is closed by UNTIL, not by an outer ELSE, so before_else is not passed on.
        made.body = form_statements(levels - 1);
        made.expression = expression(expression_levels() / 2, true);
    } else {
        made.kind = Kind::block;
        made.body = form_statements(levels - 1);
    }
    return made;
}

std::vector<Statement> SourceMaker::form_statements(std::size_t levels)
{
    std::vector<Statement> made;
    for (std::size_t n = rng_.below(4); n > 0; --n) made.push_back(form_statement(levels, false));
    return made;
}

Statement SourceMaker::meaningful_statement(std::size_t depth)
{
    using Kind = Statement::Kind;
    // Below 50 is an assignment, 50 to 61 an IF, 62 to 74 an IF with ELSE, 75 to 87 a WHILE, and
    // the rest a REPEAT.
    const std::size_t kind = depth >= deepest_meaningful_statement ? 0 : rng_.below(100);
    if (kind < 50) return assignment();
    if (kind >= 75) return counted_loop(kind < 88 ? Kind::while_loop : Kind::repeat_loop, depth);
    Statement made;
    made.kind = kind < 62 ? Kind::if_then : Kind::if_else;
    made.expression = expression();
    made.body.push_back(one_statement(meaningful_statements(depth + 1, 2), made.kind == Kind::if_else));
    if (made.kind == Kind::if_else) made.otherwise.push_back(one_statement(meaningful_statements(depth + 1, 2), false));
    return made;
}

std::vector<Statement> SourceMaker::meaningful_statements(std::size_t depth, std::size_t most)
{
    std::vector<Statement> made;
    for (std::size_t count = rng_.between(1, most); count > 0; --count) made.push_back(meaningful_statement(depth));
    return made;
}

// One statement stands alone, except an IF before an ELSE, which would take
// that ELSE for its own.
Statement SourceMaker::one_statement(std::vector<Statement> statements, bool before_else)
{
    if (statements.size() == 1 && !(before_else && is_if(statements[0]))) return std::move(statements[0]);
    return block(std::move(statements));
}

// A block that sets a counter only this loop writes, then the loop, whose
// body ends by moving the counter on: it ends after at most four rounds.
Statement SourceMaker::counted_loop(Statement::Kind kind, std::size_t depth)
{
    // Chosen by depth, so a loop nested in another has a different counter. Loops side by side may
    // share one, as each sets it first.
    const std::string counter = counter_names[depth];
    Statement loop;
    loop.kind = kind;
    std::vector<Statement> body = meaningful_statements(depth + 1, 3);
    if (kind == Statement::Kind::repeat_loop) {
        const std::size_t rounds = rng_.between(1, 4);
        body.push_back(assign(counter, joined(name_factor(counter), '+', number_factor(1))));
        loop.body = std::move(body);
        // The quotient stays 0, which is false, until the counter reaches rounds: with 3 it is 1/3
        // = 0, 2/3 = 0, 3/3 = 1, and the loop ends after three rounds.
        loop.expression = joined(name_factor(counter), '/', number_factor(rounds));
        return block({assign(counter, of(number_factor(0))), std::move(loop)});
    }
    const bool counts_up = rng_.percent(50);
    const std::size_t rounds = rng_.between(0, 4);
    body.push_back(assign(counter, joined(name_factor(counter), counts_up ? '+' : '-', number_factor(1))));
    // WHILE takes a single statement, so the block keeps the counter's step inside the loop.
    loop.body.push_back(block(std::move(body)));
    // Both conditions reach 0 after exactly rounds passes. Counting up with 2, the test sees 2-0,
    // 2-1, 2-2; counting down it sees 2, 1, 0. With 0 rounds the body is never entered.
    loop.expression = counts_up ? joined(number_factor(rounds), '-', name_factor(counter)) : of(name_factor(counter));
    return block({assign(counter, of(number_factor(counts_up ? 0 : rounds))), std::move(loop)});
}

Program SourceMaker::program()
{
    Program made;
    if (purpose_ == Purpose::meaning) {
        if (rng_.percent(50)) made.name = "RANDOM";
        made.statements = meaningful_statements(0, 6);
        return made;
    }
    if (rng_.percent(40)) made.name = name();
    // One program in ten may nest 6 to 15 levels deep, the others at most 4.
    made.statements = form_statements(rng_.percent(10) ? rng_.between(6, 15) : rng_.below(5));
    return made;
}

std::string random_assignment(Rng& rng, Spacing spacing)
{
    SourceMaker maker{rng, Purpose::form};
    return maker.text(maker.assignment(), spacing);
}

std::string random_program(Rng& rng)
{
    SourceMaker maker{rng, Purpose::form};
    return maker.text(maker.program());
}
