#pragma once

// The subcommands; each takes the arguments from its own name on and
// returns the exit status.
int check_command(int argc, char** argv);
int build_command(int argc, char** argv);
int run_command(int argc, char** argv);
int com_command(int argc, char** argv);
