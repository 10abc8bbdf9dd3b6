#pragma once

// A pseudo-terminal for a program's standard input or output.

struct Terminal {
    int master = -1;   // the test's end
    int slave = -1;    // the program's end
};

// In raw mode: no echo, no signals from keys and no translation of bytes
// either way; line editing only when asked, for input, where the
// end-of-file key needs it. Throws when it cannot be opened.
Terminal open_terminal(bool line_editing);
