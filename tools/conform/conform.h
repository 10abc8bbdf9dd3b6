#pragma once

// `onepass conform --as PROGRAM [options] -- COMMAND [ARGS...]`, with argv
// holding the words after "conform". Returns the exit status: 0 when every
// case passes, 1 when one fails, 2 on a usage error or when the cases
// cannot be run.
int conform_main(int argc, char** argv);
