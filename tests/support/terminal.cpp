/*
 * Opens a pseudo-terminal pair and puts its program end in raw mode; a failing step leaves through
 * checked.
 */
#include "terminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>

#include "files.h"

Terminal open_terminal(bool line_editing)
{
    Terminal terminal;
    terminal.master = checked(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    checked(grantpt(terminal.master), "grantpt");
    checked(unlockpt(terminal.master), "unlockpt");
    terminal.slave = checked(open(ptsname(terminal.master), O_RDWR | O_NOCTTY | O_CLOEXEC), "open of the terminal");
    termios mode{};
    checked(tcgetattr(terminal.slave, &mode), "tcgetattr");
    cfmakeraw(&mode);
    // cfmakeraw clears ICANON, so line editing can only be put back after it.
    if (line_editing) mode.c_lflag |= ICANON;
    checked(tcsetattr(terminal.slave, TCSANOW, &mode), "tcsetattr");
    return terminal;
}
