// The text of a source tree: keywords and names in random case, and blanks
// where the scanner allows them.

#include <cctype>

#include "language_generator.h"

// Walks a source tree and builds its text in text_. Everything but the final line end passes
// through token, so the choice of blanks is made in one place. The draws come from the shared
// rng_, so a change in the order of the calls changes the text a seed gives.
class SourceMaker::Writer {
public:
    Writer(Rng& rng, Spacing spacing) : rng_{rng}, spacing_{spacing} {}

    // Punctuation and numbers, as they are.
    void token(std::string_view token)
    {
        // IF followed by A would read as one word, IFA, so a blank run is certain there; X
        // followed by := gets one in 40 of 100 cases. With Spacing::none even two words are left
        // touching. The token must not be empty, as front() reads its first character.
        const bool joins_words = !text_.empty() && is_word_char(text_.back()) && is_word_char(token.front());
        if (spacing_ == Spacing::blanks && (joins_words || rng_.percent(40))) text_ += blank_run();
        text_ += token;
    }

    void word(std::string_view word)
    {
        std::string cased{word};
        for (char& c : cased)
            if (rng_.percent(40)) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        token(cased);
    }

    void expression(const Expression& expression)
    {
        // A sign of 0 means none is written. There must be one term more than there are operators:
        // for a - b + c the operators are "-+", and operator i stands before term i + 1.
        if (expression.sign) token({&expression.sign, 1});
        term(expression.terms[0]);
        for (std::size_t i = 0; i < expression.operators.size(); ++i) {
            token({&expression.operators[i], 1});
            term(expression.terms[i + 1]);
        }
    }

    void statement(const Statement& statement)
    {
        using Kind = Statement::Kind;
        switch (statement.kind) {
        case Kind::assign:
            word(statement.target);
            token(":=");
            expression(statement.expression);
            break;
        case Kind::empty: break;
        case Kind::if_then:
        case Kind::if_else:
            headed("IF", statement.expression, "THEN");
            // The parameter hides the method of the same name, hence this->. body[0] must exist
            // even when the branch does nothing; it is then a statement of kind empty.
            this->statement(statement.body[0]);
            if (statement.kind == Kind::if_then) break;
            word("ELSE");
            this->statement(statement.otherwise[0]);
            break;
        case Kind::while_loop:
            headed("WHILE", statement.expression, "DO");
            this->statement(statement.body[0]);
            break;
        case Kind::repeat_loop:
            word("REPEAT");
            statements(statement.body);
            word("UNTIL");
            expression(statement.expression);
            break;
        case Kind::block:
            word("BEGIN");
            statements(statement.body);
            word("END");
            break;
        }
    }

    // Each followed by its ";".
    void statements(const std::vector<Statement>& statements)
    {
        for (const Statement& one : statements) {
            statement(one);
            // An empty statement leaves just its ";".
            token(";");
        }
    }

    void program(const Program& program)
    {
        if (program.name) {
            word("PROGRAM");
            word(*program.name);
            token(";");
        }
        word("BEGIN");
        statements(program.statements);
        word("END");
        token(".");
        // Added directly, so no blanks come between the period and the line end.
        text_ += rng_.percent(50) ? "\n" : "\r\n";
    }

    std::string take() { return std::move(text_); }

private:
    static bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

    void headed(std::string_view opening, const Expression& condition, std::string_view closing)
    {
        word(opening);
        expression(condition);
        word(closing);
    }

    void term(const Term& term)
    {
        factor(term.factors[0]);
        for (std::size_t i = 0; i < term.operators.size(); ++i) {
            token({&term.operators[i], 1});
            factor(term.factors[i + 1]);
        }
    }

    void factor(const Factor& factor)
    {
        // A nested expression wins over a name, and a name over a number.
        if (factor.nested) {
            token("(");
            expression(*factor.nested);
            token(")");
        } else if (!factor.name.empty()) {
            word(factor.name);
        } else {
            token(factor.number);
        }
    }

    std::string blank_run()
    {
        std::string run;
        // One or two blanks in 90 of 100 runs, otherwise one to six. The run is never empty, which
        // token relies on to part two words.
        for (std::size_t n = rng_.between(1, rng_.percent(90) ? 2 : 6); n > 0; --n)
            run += blank_bytes[rng_.below(blank_bytes.size())];
        return run;
    }

    Rng& rng_;
    Spacing spacing_;
    std::string text_;
};

std::string SourceMaker::text(const Expression& expression, Spacing spacing)
{
    // Each call moves rng_ on, so the same tree written twice can differ in case and blanks.
    Writer writer{rng_, spacing};
    writer.expression(expression);
    return writer.take();
}

std::string SourceMaker::text(const Statement& statement, Spacing spacing)
{
    Writer writer{rng_, spacing};
    writer.statement(statement);
    return writer.take();
}

std::string SourceMaker::text(const Program& program)
{
    Writer writer{rng_, Spacing::blanks};
    writer.program(program);
    return writer.take();
}
