// progcomp: a whole program, from the optional PROGRAM header to the
// closing period, ending with the DOS exit sequence.

#include "labels.h"
#include "listing.h"
#include "runtime.h"
#include "scanner.h"
#include "stack_budget.h"
#include "statements.h"

namespace {

void gen_exit()
{
    Frame frame{0, 0};
    write_instruction("MOV   AX,4C00h");
    write_instruction("INT   21h");
}

// program = ["PROGRAM" name ";"] block
// The comment line comes before the BEGIN check, so it is in the listing
// even when BEGIN is missing.
void compile_program()
{
    Frame frame{0, text_variable + text_temporary};  // the word, and one returned or joined text
    Text word = scan_keyword();
    if (word.view() == "PROGRAM") {
        program_name = scan_keyword();
        require_token(";");
        word = scan_keyword();
    }
    write_instruction(joined("; PROGRAM ", program_name).view());
    if (word.view() != "BEGIN") stop_expected("BEGIN");
    compile_block();
}

}  // namespace

// The period's require_token reads one more character, so a program must be
// followed by at least one (a line end, normally).
int main()
{
    start_run();
    label_counter = 0;
    program_name = Text{"NONAME"};
    start_scanner();
    compile_program();
    require_token(".");
    gen_exit();
    end_run(0);
}
