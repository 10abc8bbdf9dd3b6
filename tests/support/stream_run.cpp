#include "stream_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "files.h"

namespace {

constexpr int small_pipe = 4096;

int checked(int result, const char* what)
{
    if (result < 0) throw std::runtime_error(std::string{what} + " failed");
    return result;
}

struct Terminal {
    int master = -1;
    int slave = -1;
};

constexpr char end_of_file_key = 4;

// A pseudo-terminal in raw mode: no echo, no signals from keys and no
// translation of bytes either way; line editing only for input, where the
// end-of-file key needs it.
Terminal open_terminal(bool line_editing)
{
    Terminal terminal;
    terminal.master = checked(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt");
    checked(grantpt(terminal.master), "grantpt");
    checked(unlockpt(terminal.master), "unlockpt");
    terminal.slave = checked(open(ptsname(terminal.master), O_RDWR | O_NOCTTY), "open of the terminal");
    termios mode{};
    checked(tcgetattr(terminal.slave, &mode), "tcgetattr");
    cfmakeraw(&mode);
    if (line_editing) mode.c_lflag |= ICANON;
    checked(tcsetattr(terminal.slave, TCSANOW, &mode), "tcsetattr");
    return terminal;
}

// Types the input before the program starts, so that once it waits in a
// read it has read all of it (the terminal takes typed bytes in the
// background). The end-of-file key passes on a partly typed line; typed
// again at the start of a line it ends the input.
void type_ahead(const Terminal& terminal, std::string_view input, bool end_it)
{
    constexpr std::size_t line_buffer = 4095;
    if (input.size() > line_buffer) throw std::invalid_argument("more input than a terminal holds");
    write_all(terminal.master, input);
    if (!input.ends_with('\n')) write_all(terminal.master, {&end_of_file_key, 1});
    if (end_it) write_all(terminal.master, {&end_of_file_key, 1});
    int typed = 0;
    for (int tries = 0; tries < 5000; ++tries) {
        if (ioctl(terminal.slave, FIONREAD, &typed) == 0 && static_cast<std::size_t>(typed) >= input.size()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("the terminal did not take the input");
}

// One read of at most the given count; empty at the end or on an error.
std::string read_some(int fd, std::size_t most)
{
    char block[4096];
    for (;;) {
        const ssize_t n = read(fd, block, std::min(sizeof block, most));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? std::string(block, static_cast<std::size_t>(n)) : std::string{};
    }
}

// True while the process is blocked in a read of its standard input.
bool waits_in_read(pid_t child)
{
    std::ifstream state{"/proc/" + std::to_string(child) + "/stat"};
    std::string line;
    std::getline(state, line);
    const std::size_t after_name = line.rfind(')');
    if (after_name == std::string::npos || line.substr(after_name + 2, 1) != "S") return false;
    std::ifstream call{"/proc/" + std::to_string(child) + "/syscall"};
    std::string number;
    std::string first_argument;
    call >> number >> first_argument;
    return number == "0" && first_argument == "0x0";
}

struct Child {
    pid_t pid = -1;
    int wait_status = 0;
    bool exited = false;
};

bool wait_until(Child& child, std::chrono::steady_clock::time_point deadline, bool stop_when_reading)
{
    while (!child.exited) {
        if (waitpid(child.pid, &child.wait_status, WNOHANG) == child.pid) child.exited = true;
        else if (stop_when_reading && waits_in_read(child.pid)) return true;
        else if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !stop_when_reading;
}

}  // namespace

StreamRun run_on_streams(const std::string& path, std::string_view input, const StreamSetup& setup)
{
    // Standard input, the child's end and the parent's.
    int child_in = -1;
    int feed = -1;
    switch (setup.input) {
    case InputStream::regular_file:
        child_in = anonymous_file();
        write_all(child_in, input);
        lseek(child_in, 0, SEEK_SET);
        break;
    case InputStream::pipe: {
        int ends[2];
        checked(pipe(ends), "pipe");
        child_in = ends[0];
        feed = ends[1];
        break;
    }
    case InputStream::terminal: {
        const Terminal terminal = open_terminal(true);
        child_in = terminal.slave;
        feed = terminal.master;
        type_ahead(terminal, input, setup.after_input == AfterInput::end);
        break;
    }
    case InputStream::directory: child_in = checked(open("/", O_RDONLY | O_DIRECTORY), "open of /"); break;
    case InputStream::closed: break;
    }

    // Standard output, the child's end and the parent's.
    int child_out = -1;
    int drain = -1;
    switch (setup.output) {
    case OutputStream::regular_file:
    case OutputStream::size_limited_file: child_out = anonymous_file(); break;
    case OutputStream::pipe:
    case OutputStream::pipe_closed_by_reader: {
        int ends[2];
        checked(pipe(ends), "pipe");
        if (setup.output == OutputStream::pipe_closed_by_reader) fcntl(ends[1], F_SETPIPE_SZ, small_pipe);
        child_out = ends[1];
        drain = ends[0];
        break;
    }
    case OutputStream::terminal: {
        const Terminal terminal = open_terminal(false);
        child_out = terminal.slave;
        drain = terminal.master;
        break;
    }
    case OutputStream::full_device: child_out = checked(open("/dev/full", O_WRONLY), "open of /dev/full"); break;
    case OutputStream::closed: break;
    }
    const int errors = anonymous_file();

    std::signal(SIGPIPE, SIG_IGN);
    Child child;
    child.pid = checked(fork(), "fork");
    if (child.pid == 0) {
        if (setup.output == OutputStream::size_limited_file) {
            const rlimit limit{setup.output_bytes, setup.output_bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const int number : {SIGPIPE, SIGXFSZ, SIGINT}) std::signal(number, SIG_DFL);
        if (child_in >= 0) dup2(child_in, STDIN_FILENO); else close(STDIN_FILENO);
        if (child_out >= 0) dup2(child_out, STDOUT_FILENO); else close(STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        close_range(3, ~0u, 0);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool output_to_file =
        setup.output == OutputStream::regular_file || setup.output == OutputStream::size_limited_file;
    if (child_in >= 0) close(child_in);
    if (child_out >= 0 && !output_to_file) close(child_out);

    std::mutex drained_guard;
    std::string drained;
    std::jthread reader;
    if (drain >= 0) {
        const std::size_t limit =
            setup.output == OutputStream::pipe_closed_by_reader ? setup.output_bytes : std::string::npos;
        reader = std::jthread{[&drained, &drained_guard, drain, limit] {
            for (std::size_t taken = 0; taken < limit;) {
                const std::string bytes = read_some(drain, limit - taken);
                if (bytes.empty()) break;
                taken += bytes.size();
                const std::lock_guard lock{drained_guard};
                drained += bytes;
            }
            close(drain);
        }};
    }
    // While the program waits, everything it wrote is in the file or on its
    // way through the pipe or terminal to the reader.
    const auto output_so_far = [&]() -> std::string {
        if (output_to_file) return read_back(child_out);
        int unread = 0;
        for (int tries = 0; tries < 1000 && ioctl(drain, FIONREAD, &unread) == 0 && unread > 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::lock_guard lock{drained_guard};
        return drained;
    };

    const auto deadline = std::chrono::steady_clock::now() + setup.time_limit;
    StreamRun run;
    const auto close_feed = [&feed] {
        if (feed >= 0) close(feed);
        feed = -1;
    };
    if (feed >= 0) {
        const bool terminal = setup.input == InputStream::terminal;
        if (!terminal) write_all(feed, input);
        if (setup.after_input == AfterInput::end && !terminal) close_feed();
        if (setup.after_input != AfterInput::end && wait_until(child, deadline, true)) {
            run.output_while_waiting = output_so_far();
            if (setup.after_input == AfterInput::interrupt_when_waiting) kill(child.pid, SIGINT);
            else close_feed();
        }
    }
    if (!wait_until(child, deadline, false)) {
        run.timed_out = true;
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &child.wait_status, 0);
    }
    if (reader.joinable()) reader.join();
    close_feed();

    if (WIFEXITED(child.wait_status)) run.status = WEXITSTATUS(child.wait_status);
    if (WIFSIGNALED(child.wait_status)) run.signal = WTERMSIG(child.wait_status);
    if (output_to_file) {
        run.output = read_back(child_out);
        close(child_out);
    } else {
        run.output = std::move(drained);
    }
    run.errors = read_back(errors);
    close(errors);
    return run;
}
