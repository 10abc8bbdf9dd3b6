/*
 * Reads /proc to tell whether a program's threads are asleep in a given system call. sleeping()
 * takes the state from stat and call_of() the call from syscall; the waits_in_ functions join the
 * two for the main thread, and asleep_writing_output does so for each thread under task. The files
 * are read one after another while the program may run on, so an answer is a snapshot. A file that
 * cannot be read gives an empty line, which counts as not sleeping.
 */
#include "process_state.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string first_line(const std::filesystem::path& path)
{
    std::ifstream file{path};
    std::string line;
    std::getline(file, line);
    return line;
}

// The state (field 3 of stat) follows the command's closing parenthesis.
bool sleeping(const std::filesystem::path& thread)
{
    const std::string stat = first_line(thread / "stat");
    // Searched from the end because the command name may itself contain a parenthesis, as in "12
    // (a) b) S".
    const std::size_t after_name = stat.rfind(')');
    return after_name != std::string::npos && stat.compare(after_name + 1, 2, " S") == 0;
}

// The system call the thread is in and its first argument, as "0 0x0" for
// a read of standard input.
std::string call_of(const std::filesystem::path& thread)
{
    std::istringstream call{first_line(thread / "syscall")};
    std::string number;
    std::string first_argument;
    // For a thread that is not blocked the file says "running", which matches no call number.
    call >> number >> first_argument;
    return number + " " + first_argument;
}

std::string call_on(long number, int fd)
{
    std::ostringstream call;
    // The kernel writes the number in decimal and the arguments in hexadecimal, so descriptor 10
    // must appear as 0xa.
    call << number << " 0x" << std::hex << fd;
    return call.str();
}

// The times the thread has been switched out: unchanged while it sleeps.
std::string switches_of(const std::filesystem::path& thread)
{
    std::ifstream status{thread / "status"};
    std::string switches;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos) switches += line + "\n";
    return switches;
}

std::filesystem::path proc_of(pid_t program)
{
    return std::filesystem::path{"/proc"} / std::to_string(program);
}

}  // namespace

bool waits_in_read(pid_t program)
{
    const std::filesystem::path main_thread = proc_of(program);
    return sleeping(main_thread) && call_of(main_thread) == call_on(SYS_read, STDIN_FILENO);
}

bool waits_in_write(pid_t program, int fd)
{
    const std::filesystem::path main_thread = proc_of(program);
    return sleeping(main_thread) && call_of(main_thread) == call_on(SYS_write, fd);
}

bool waits_in_poll(pid_t program)
{
    const std::filesystem::path main_thread = proc_of(program);
    if (!sleeping(main_thread)) return false;
    const std::string call = call_of(main_thread);
    // The first argument of both calls is an address that varies, so the number alone is compared.
    const std::string number = call.substr(0, call.find(' '));
    return number == std::to_string(SYS_poll) || number == std::to_string(SYS_ppoll);
}

std::optional<std::string> asleep_writing_output(pid_t program)
{
    const std::string writing_output = call_on(SYS_write, STDOUT_FILENO);
    std::string threads;
    bool one_writes = false;
    std::error_code gone;
    for (const auto& thread : std::filesystem::directory_iterator{proc_of(program) / "task", gone}) {
        // A single thread that is awake could still change things, so it voids the whole answer.
        if (!sleeping(thread.path())) return std::nullopt;
        const std::string call = call_of(thread.path());
        one_writes = one_writes || call == writing_output;
        // The switch counts reveal a thread that woke and went back to sleep in the same call,
        // where id and call alone would look unchanged.
        threads += thread.path().filename().string() + " " + call + "\n" + switches_of(thread.path());
    }
    if (gone || !one_writes) return std::nullopt;
    return threads;
}
