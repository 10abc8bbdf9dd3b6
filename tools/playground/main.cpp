// playground: the compilers, their listings and a run of the code, served
// to a browser on this machine.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>

#include "install_layout.h"
#include "playground.h"

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    // An empty folder means the option was not given, and setup_of then takes the default.
    std::filesystem::path compilers_folder;
    std::filesystem::path web_folder;
    Limits limits;
};

constexpr const char* usage_text =
    "usage: playground [--port N] [--host H] [--compilers-dir D] [--web-dir D] [--max-children N]\n"
    "Serves the compilers' playground page and its API on http://H:N/.\n"
    "  --port N          the port, 0 for any free one (8080)\n"
    "  --host H          the address to listen on (127.0.0.1); any other than a\n"
    "                    loopback address serves the page to the network\n"
    "  --compilers-dir D where the compilers' trace variants progcomp_trace,\n"
    "                    spacedcomp_trace and barecomp_trace are\n"
    "  --web-dir D       the page's files\n"
    "  --max-children N  compilations and runs at once, 1 to 64 (4)\n"
    "  --help            this text\n";

// For a wrong command line: the text goes to standard error with status 2, while --help prints it
// to standard output.
[[noreturn]] void usage()
{
    std::fputs(usage_text, stderr);
    std::exit(2);
}

int number_option(const char* text, int lowest, int highest)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an older error would look
    // like a bad number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Empty text needs its own test, since strtol would stop at its end and return 0. Text such as
    // "80x" fails because end is left at the x.
    if (*text == '\0' || *end != '\0' || errno != 0 || value < lowest || value > highest) usage();
    return static_cast<int>(value);
}

Options read_options(int argc, char** argv)
{
    Options options;
    // Options come in pairs of name and value, hence the step of two. --help has no value and is
    // handled before one is asked for.
    for (int at = 1; at < argc; at += 2) {
        const std::string name = argv[at];
        if (name == "--help") {
            std::fputs(usage_text, stdout);
            // Flushing before the exit lets a failed write, such as to a full disk, show as status
            // 1.
            std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
        }
        if (at + 1 >= argc) usage();
        const char* value = argv[at + 1];
        if (name == "--port") options.port = number_option(value, 0, 65535);
        else if (name == "--host") options.host = value;
        else if (name == "--compilers-dir") options.compilers_folder = value;
        else if (name == "--web-dir") options.web_folder = value;
        else if (name == "--max-children") options.limits.max_children = number_option(value, 1, 64);
        else usage();
    }
    return options;
}

// --compilers-dir replaces all three compiler paths together; the examples always come from the
// default folder.
PlaygroundSetup setup_of(const Options& options)
{
    const PlaygroundFiles defaults = default_files();
    return {options.compilers_folder.empty() ? defaults.compilers : compilers_in(options.compilers_folder),
            options.web_folder.empty() ? defaults.web_folder : options.web_folder, defaults.examples_folder,
            options.limits};
}

int serve(const Options& options, const sigset_t& stop_signals)
{
    // Built before the port is bound, so a missing example file ends start-up without listening.
    // It is also declared before the server, and so outlives the handlers that point to it.
    Playground playground(setup_of(options));
    BoundedServer server(options.limits);
    // Keeps the port returned by the bind, because options.port may be 0; the site address and the
    // printed URL need the real one.
    const int port = server.bind(options.host, options.port);
    if (port < 0) {
        std::fprintf(stderr, "playground: cannot listen on %s port %d: %s\n", options.host.c_str(), options.port,
                     std::strerror(errno));
        return 1;
    }
    const SiteAddress site(options.host, port);
    playground.attach(server, site);
    if (!site.is_loopback())
        std::fprintf(stderr, "playground: warning: %s is not a loopback address: the page and its compilers "
                             "serve the network, not only this machine\n", options.host.c_str());
    std::printf("playground: %s\n", site.url().c_str());
    // Output to a pipe is buffered, so without the flush a program waiting for the address would
    // not see it while the server runs.
    std::fflush(stdout);

    // Taking the signal with sigwait lets stop_serving run on an ordinary thread, free of the
    // narrow limits on what a signal handler may call.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop_serving();
    });
    const bool stopped_cleanly = server.serve();
    // After a failure to listen the waiter still waits: wake it.
    if (!stopped_cleanly) pthread_kill(stopper.native_handle(), SIGTERM);
    // The thread uses the server by reference, so it must end before the server is destroyed;
    // destroying a thread not yet joined would also end the process.
    stopper.join();
    return stopped_cleanly ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = read_options(argc, argv);
    // A heap for each reply built at once, not one for each of up to 512
    // connection threads: a heap keeps what was freed in it.
    mallopt(M_ARENA_MAX, 2 * options.limits.max_children);
    // Blocked before any thread starts, so only the waiter sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A write to a connection the browser has closed then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return serve(options, stop_signals);
    } catch (const std::exception& failure) {
        // Failures while setting up, such as a missing example, end here with status 1.
        std::fprintf(stderr, "playground: %s\n", failure.what());
        return 1;
    }
}
