/*
 * Supplies the table of faulty sources, each with the compiler that is to read it and the exact
 * diagnostic expected. Hints that several entries share, or that are long, are named constants,
 * and caret_at draws the caret line, so an entry is put together from its position and message,
 * its source line, a caret and at times a hint. The tests rely on that order: they put the file
 * name in front for the text form and cut the same string into fields for the JSON form.
 */
#include "learner_mistakes.h"

namespace {

// The advice rests on whole-number division: for positive values n / i is not zero just while i <=
// n. With n = 5, i = 5 gives 1 and the loop goes on, i = 6 gives 0 and it ends.
const std::string no_comparisons =
    "hint: There are no comparison operators: a condition is true when it is not zero. For i <= n write n / i (i "
    "not 0).\n";
// For a ';' missed at the start of a later line. Blanks and line ends are passed over before the
// ';' is looked for, so the error is placed on the line after the one that needs mending.
const std::string line_before = "hint: Every statement ends with ';': the line before may need one.\n";
// The error then stands just past the last character: at 2:1 when the text ends in a line end, at
// 1:8 for the seven characters a:=(b+1 without one.
const std::string ended_inside =
    "hint: The text ended inside a statement, an expression or a block: something is missing before its end.\n";
// Goes with an error placed at the sign itself, column 6 in a:=2*-3.
const std::string sign_first = "hint: A sign may stand only at the start of an expression: write 2 * (-3), not 2 * -3.\n";
// Starts with a blank and has no "hint: ", because the entries put "hint: " and the compiler's
// name, spacedcomp or barecomp, in front.
const std::string for_progcomp = " takes one assignment, name := expression; a program, BEGIN ... END., is for progcomp "
                                 "(--compiler progcomp).\n";
// The opposite mix-up: an assignment alone given to progcomp, which misses BEGIN.
const std::string for_spacedcomp =
    "hint: progcomp wants a program, BEGIN ... END.; an assignment alone is for spacedcomp (--compiler spacedcomp).\n";

}  // namespace

// Draws eight characters before the caret's own column, as many as the source line has before its
// text: "    3 | " is a number set in five places, a blank, a bar and a blank. The two must stay
// equally wide or every caret shifts.
std::string caret_at(std::size_t display_column)
{
    // Counted from 0, so an error in column 10 needs caret_at(9).
    return "      | " + std::string(display_column, ' ') + "^\n";
}

// Builds the table anew at each call and returns it by value, so a caller may keep or change its
// own copy.
std::vector<Mistake> learner_mistakes()
{
    // A diagnostic starts with LINE:COLUMN:, ends with a line end and has its hint, if any, last.
    // The caret stands at the column less one, except where the line is shown differently from its
    // bytes: two tabs take 2 byte columns but 16 places, so column 11 goes with caret_at(24). The
    // byte-order mark is a literal of its own because the B and E of BEGIN are hexadecimal digits
    // and would otherwise be read into the escape before them.
    return {
        {"progcomp", "BEGIN\n s:=0;\n WHILE i <= n DO s:=s+i;\nEND.\n",
         "3:10: error: 'DO' Expected\n    3 |  WHILE i <= n DO s:=s+i;\n" + caret_at(9) + no_comparisons},
        {"progcomp", "BEGIN\n x := 1\nEND.\n", "3:1: error: ';' Expected\n    3 | END.\n" + caret_at(0) + line_before},
        {"progcomp", "BEGIN\n IF a THEN x := 1; ELSE x := 2;\nEND.\n",
         "2:25: error: ':=' Expected\n    2 |  IF a THEN x := 1; ELSE x := 2;\n" + caret_at(24) +
             "hint: No ';' before ELSE: the ';' ends the IF statement.\n"},
        {"progcomp", "BEGIN\n x := 1;\nEND\n",
         "4:1: error: '.' Expected\n    4 | \n" + caret_at(0) + "hint: The program ends with END and a period.\n"},
        {"progcomp", "BEGIN\n x := 1;\nEND.",
         "3:5: error: Unexpected end of file\n    3 | END.\n" + caret_at(4) +
             "hint: progcomp reads one character after the final period, so the program must end with a line end.\n"},
        {"progcomp", "BEGIN\n x1 := 2;\nEND.\n",
         "2:3: error: ':=' Expected\n    2 |  x1 := 2;\n" + caret_at(2) + "hint: Names are letters only: a digit or _ ends the name.\n"},
        {"progcomp", "BEGIN\n x = 2;\nEND.\n",
         "2:4: error: ':=' Expected\n    2 |  x = 2;\n" + caret_at(3) +
             "hint: Assignment is written := (a colon, then an equals sign).\n"},
        {"progcomp", "BEGIN\n { sum } x := 1;\nEND.\n",
         "2:2: error: Name Expected\n    2 |  { sum } x := 1;\n" + caret_at(1) + "hint: There are no comments in this language.\n"},
        {"progcomp", "BEGIN\n x := 7 % 2;\nEND.\n",
         "2:9: error: ';' Expected\n    2 |  x := 7 % 2;\n" + caret_at(8) + "hint: The only operators are + - * /.\n"},
        {"progcomp", "BEGIN\n x := 2 * -3;\nEND.\n",
         "2:11: error: Integer Expected\n    2 |  x := 2 * -3;\n" + caret_at(10) + sign_first},
        {"progcomp", "BEGIN\n REPEAT x := x + 1;\nEND.\n",
         "3:4: error: ':=' Expected\n    3 | END.\n" + caret_at(3) +
             "hint: END stands where a statement starts, so it is read as a variable: is an UNTIL missing, or a statement?\n"},
        {"progcomp", "\xEF\xBB\xBF" "BEGIN\nEND.\n",
         "1:1: error: Name Expected\n    1 | \xEF\xBB\xBF" "BEGIN\n" + caret_at(0) +
             "hint: The file starts with invisible bytes (a UTF-8 byte-order mark): save it without one.\n"},
        // The column counts bytes, a tab one; the caret line expands tabs as a terminal does.
        {"progcomp", "BEGIN\n\tx := 1;\n\tWHILE x DO\n\t\ty := y +;\nEND.\n",
         "4:11: error: Integer Expected\n    4 |                 y := y +;\n" + caret_at(24)},
        // A control character and a byte that is no UTF-8 are shown written out, as GCC shows them.
        {"progcomp", "BEGIN\n x := \x1b[31m\xff;\nEND.\n",
         "2:7: error: Integer Expected\n    2 |  x := <U+001B>[31m<ff>;\n" + caret_at(6)},
        {"progcomp", "BEGIN\n x := (1 + 2;\nEND.\n", "2:13: error: ')' Expected\n    2 |  x := (1 + 2;\n" + caret_at(12)},
        {"progcomp", "BEGIN\n WHILE x y := 1;\nEND.\n", "2:10: error: 'DO' Expected\n    2 |  WHILE x y := 1;\n" + caret_at(9)},
        {"progcomp", "BEGIN\n IF x y := 1;\nEND.\n", "2:7: error: 'THEN' Expected\n    2 |  IF x y := 1;\n" + caret_at(6)},
        {"progcomp", "PROGRAM sum\nBEGIN\nEND.\n", "2:1: error: ';' Expected\n    2 | BEGIN\n" + caret_at(0) + line_before},
        // progcomp skips the blanks after the name before it tells it from PROGRAM and BEGIN.
        {"progcomp", "a := b + 1\n", "1:3: error: BEGIN Expected\n    1 | a := b + 1\n" + caret_at(2) + for_spacedcomp},
        {"spacedcomp", "x := 1 +\n", "2:1: error: Integer Expected\n    2 | \n" + caret_at(0) + ended_inside},
        {"spacedcomp", "x = 1\n",
         "1:3: error: ':=' Expected\n    1 | x = 1\n" + caret_at(2) +
             "hint: Assignment is written := (a colon, then an equals sign).\n"},
        {"spacedcomp", "x := (1 + 2\n", "2:1: error: ')' Expected\n    2 | \n" + caret_at(0) + ended_inside},
        {"spacedcomp", "x := 3 * (2 + )\n", "1:15: error: Integer Expected\n    1 | x := 3 * (2 + )\n" + caret_at(14)},
        {"spacedcomp", "PROGRAM p;\n", "1:9: error: ':=' Expected\n    1 | PROGRAM p;\n" + caret_at(8) + "hint: spacedcomp" + for_progcomp},
        {"spacedcomp", "BEGIN\n x := 1;\nEND.\n", "2:2: error: ':=' Expected\n    2 |  x := 1;\n" + caret_at(1) + "hint: spacedcomp" + for_progcomp},
        {"barecomp", "a := b + 1\n",
         "1:2: error: ':' Expected\n    1 | a := b + 1\n" + caret_at(1) + "hint: barecomp takes no blanks or line ends inside the assignment.\n"},
        {"barecomp", "a:b\n", "1:3: error: '=' Expected\n    1 | a:b\n" + caret_at(2)},
        {"barecomp", "BEGIN\n a:=1;\nEND.\n", "1:6: error: ':' Expected\n    1 | BEGIN\n" + caret_at(5) + "hint: barecomp" + for_progcomp},
        {"barecomp", "a:=2*-3\n", "1:6: error: Integer Expected\n    1 | a:=2*-3\n" + caret_at(5) + sign_first},
        {"barecomp", "a:=(b+1", "1:8: error: ')' Expected\n    1 | a:=(b+1\n" + caret_at(7) + ended_inside},
    };
}
