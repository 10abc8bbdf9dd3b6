// onepass: the compilers with the habits of the C and C++ toolchains: file
// names as arguments, FILE:LINE:COLUMN: error: MESSAGE on standard error,
// a status that says whether it worked.
//
//   onepass check|build|run|com|trace FILE... [OPTIONS]

#include <csignal>
#include <string_view>

#include "commands.h"
#include "conform.h"
#include "failure.h"
#include "onepass_status.h"
#include "stop_signals.h"

namespace {

// Goes to standard output with status 0 when --help asks for it; a usage error only names --help
// in its message.
constexpr std::string_view usage =
    "usage: onepass check FILE...          compile each file, report the first error of each\n"
    "       onepass build FILE [-o OUT]    write the listing to OUT (FILE with .asm)\n"
    "       onepass run FILE [NAME=value...] [--max-steps N]\n"
    "                                      compile and run it as asmrun does\n"
    "       onepass com FILE -o PROG.COM [NAME=value...]\n"
    "                                      compile it into a DOS .COM program\n"
    "       onepass trace FILE [--json]    the compile as it happens, one event a line\n"
    "       onepass conform --as PROGRAM [OPTIONS] -- COMMAND [ARGS...]\n"
    "                                      test your own compiler against ours,\n"
    "                                      see onepass-conform(1)\n"
    "Options of every subcommand:\n"
    "  -c, --compiler NAME            progcomp (the default), spacedcomp or barecomp\n"
    "  --color[=never|always|auto]    colour the diagnostics (auto: on a terminal, without NO_COLOR)\n"
    "  --diagnostics-format=text|json one JSON object a line for each diagnostic\n"
    "  --help, --version\n"
    "Exit status: 0 done, 1 a file did not compile, 2 bad usage, 4 to 7 the run's\n"
    "failures as asmrun's, 8 a file unreadable, 9 an output unwritable, 10 a\n"
    "compiler that could not run. See onepass(1).\n";

// main searches the table by name. The entry gets argv moved on by one, and conform's lambda moves
// it once more, so conform_main starts at the argument after the name.
struct Subcommand {
    std::string_view name;
    int (*entry)(int argc, char** argv);
};

// One line a subcommand.
constexpr Subcommand subcommands[] = {
    {"check", check_command},
    {"build", build_command},
    {"run", run_command},
    {"com", com_command},
    {"trace", trace_command},
    {"conform", [](int argc, char** argv) { return conform_main(argc - 1, argv + 1); }},
};

// Looks from argv[1] on, so the option counts both in place of a subcommand and among its
// arguments. The search ends at "--": in "onepass conform --as P -- cc --version" the --version
// belongs to the command, and onepass does not answer it.
bool asks_for(int argc, char** argv, std::string_view option)
{
    for (int at = 1; at < argc && std::string_view{argv[at]} != "--"; ++at)
        if (argv[at] == option) return true;
    return false;
}

// Called outside the try block of the subcommand loop, so it has to turn a Failure from the write
// into a message and a status itself.
int print(std::string_view text)
{
    try {
        write_standard_output(text);
    } catch (const Failure& failure) {
        report_failure(failure.what());
        return failure.status;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed output pipe is a write failure like any other.
    std::signal(SIGPIPE, SIG_IGN);
    end_assembly_work_on_stop_signals();
    // Without arguments the name is empty, matches no table entry and falls through to the message
    // at the end.
    const std::string_view name = argc > 1 ? argv[1] : "";
    // conform gives a usage of its own.
    if (name != "conform" && asks_for(argc, argv, "--help")) return print(usage);
    // Answered for conform too, unlike --help, as long as the option comes before "--".
    if (asks_for(argc, argv, "--version")) return print("onepass " ONEPASS_VERSION "\n");
    for (const Subcommand& subcommand : subcommands) {
        if (subcommand.name != name) continue;
        // A Failure that leaves a subcommand ends here: its text goes to standard error and its
        // status becomes the exit status.
        try {
            return subcommand.entry(argc - 1, argv + 1);
        } catch (const Failure& failure) {
            report_failure(failure.what());
            return failure.status;
        }
    }
    report_failure(name.empty() ? "no subcommand given (see onepass --help)"
                                : "unknown subcommand " + std::string{name} + " (see onepass --help)");
    return onepass_status::bad_usage;
}
