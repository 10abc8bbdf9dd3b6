// Our compiler with one fault planted, as a learner's compiler might have it:
//   planted_fault FAULT COMPILER [MARK]
// reads the source on standard input and writes the listing on standard
// output. MARK is ignored: a test finds its processes by it. Run with a
// failing stream (a stream row), it is our compiler, but for the fault
// ignore_streams, which reads and writes without looking for failures.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "run_program.h"

namespace {

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

int label_number(std::string_view line, std::string_view instruction)
{
    if (!line.starts_with(instruction)) return -1;
    return std::stoi(std::string{line.substr(instruction.size())});
}

// A WHILE's test is the one conditional jump over a jump forward to the
// next label: an IF skips two labels on, a REPEAT jumps back.
std::string jmp_for_while_jnz(const std::string& listing)
{
    std::string result;
    std::set<std::string> defined;
    std::string pending;
    for (std::size_t at = 0; at < listing.size();) {
        const std::size_t end = std::min(listing.find('\n', at), listing.size() - 1) + 1;
        const std::string line = listing.substr(at, end - at);
        at = end;
        if (line.ends_with(":\r\n")) defined.insert(line.substr(0, line.size() - 3));
        if (!pending.empty()) {
            const int skip = label_number(pending, "\tJNZ   L");
            const int target = label_number(line, "\tJMP   L");
            const bool forward = target >= 0 && !defined.contains("L" + std::to_string(target));
            result += forward && skip == target + 1 ? replaced(pending, "JNZ", "JMP") : pending;
            pending.clear();
        }
        if (line.starts_with("\tJNZ   L")) {
            pending = line;
        } else {
            result += line;
        }
    }
    return result + pending;
}

// The run-time stop line with another location, or another number, in it.
std::string stop_line_changed(const std::string& listing, std::string_view fault)
{
    const std::size_t line = listing.rfind("Runtime error ");
    if (line == std::string::npos) return listing;
    std::string result = listing;
    if (fault == "other_stop_location") result.replace(line + 21, 9, "0000:0000");
    if (fault == "other_stop_number") result.replace(line + 14, 3, "203");
    return result;
}

std::size_t count_of(std::string_view text, std::string_view piece)
{
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(piece, at)) != std::string_view::npos; at += piece.size()) ++count;
    return count;
}

// A smaller stack than ours: more than 20 IFs nested stop at once.
[[noreturn]] void stop_past_20_ifs()
{
    std::fputs("\t; PROGRAM NONAME\r\nRuntime error 202 at 0000:0000.\r\n", stdout);
    std::fflush(stdout);
    std::_Exit(202);
}

[[noreturn]] void hang()
{
    // A child holds standard output open too, as a compiler's helper might.
    fork();
    for (;;) pause();
}

[[noreturn]] void crash()
{
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: planted_fault FAULT COMPILER [MARK]\n");
        return 2;
    }
    const std::string fault = argv[1];
    struct stat input{}, output{};
    const bool failing_input = fstat(STDIN_FILENO, &input) != 0 || S_ISDIR(input.st_mode) || S_ISFIFO(input.st_mode);
    const bool failing_output = fstat(STDOUT_FILENO, &output) != 0 || S_ISCHR(output.st_mode);
    if ((failing_input || failing_output) && fault != "ignore_streams") {
        execv(argv[2], argv + 2);
        return 127;
    }
    std::string source{std::istreambuf_iterator<char>{std::cin}, {}};
    if (fault == "crash_on_parenthesis" && source.find('(') != std::string::npos) crash();
    if (fault == "hang_past_100_bytes" && source.size() > 100) hang();
    if (fault == "stop_past_20_ifs" && count_of(source, "IF ") > 20) stop_past_20_ifs();
    if (fault == "control_bytes_in_error") {
        constexpr char report[] = "\r\n\aError: bad\0\x1b<]]>&\x7f\xff.\r\n";
        std::fwrite(report, 1, sizeof report - 1, stdout);
        return 0;
    }
    if (fault == "drop_cr" && source.find('\r') != std::string::npos) source.erase(source.find('\r'), 1);

    const ProgramRun run = run_program(argv[2], source);
    std::string listing = run.output;
    if (fault == "jmp_for_while_jnz") listing = jmp_for_while_jnz(listing);
    if (fault == "blank_after_comma") listing = replaced(listing, ",", ", ");
    if (fault == "blanks_for_tab") listing = replaced(listing, "\t", "        ");
    if (fault == "pop_cx") listing = replaced(listing, "POP   BX", "POP   CX");
    if (fault == "other_stop_location" || fault == "other_stop_number") listing = stop_line_changed(listing, fault);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    if (fault == "write_100_mb") {
        const std::string line(1023, 'X');
        for (int i = 0; i < 100 * 1024; ++i) std::fprintf(stdout, "%s\n", line.c_str());
    }
    std::fflush(stdout);
    return run.status;
}
