// playground: the compilers, their listings and a run of the code, served
// to a browser on this machine.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "install_layout.h"
#include "playground.h"

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::filesystem::path compilers_folder;
    std::filesystem::path web_folder;
    int max_children = 4;
};

[[noreturn]] void usage()
{
    std::fputs("usage: playground [--port N] [--host H] [--compilers-dir D] [--web-dir D] [--max-children N]\n", stderr);
    std::exit(2);
}

// The whole text must be a number: an empty text, trailing characters as in "80x", or a value
// outside lowest to highest ends in usage(), which does not return. strtol clamps a number too
// large for long, so the range test catches that as well.
int number_option(const char* text, int lowest, int highest)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < lowest || value > highest) usage();
    return static_cast<int>(value);
}

Options read_options(int argc, char** argv)
{
    Options options;
    // Arguments go in pairs of name and value, so a name left without its value is refused; a name
    // given twice keeps the later value.
    for (int at = 1; at < argc; at += 2) {
        if (at + 1 >= argc) usage();
        const std::string name = argv[at];
        const char* value = argv[at + 1];
        if (name == "--port") options.port = number_option(value, 0, 65535);
        else if (name == "--host") options.host = value;
        else if (name == "--compilers-dir") options.compilers_folder = value;
        else if (name == "--web-dir") options.web_folder = value;
        else if (name == "--max-children") options.max_children = number_option(value, 1, 64);
        else usage();
    }
    return options;
}

CompilerPaths compiler_paths(const Options& options, const PlaygroundFiles& defaults)
{
    return options.compilers_folder.empty() ? defaults.compilers : compilers_in(options.compilers_folder);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = read_options(argc, argv);
    // Blocked before any thread starts, so only the waiter below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A write to a connection the browser has closed then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    const PlaygroundFiles defaults = default_files();
    const std::filesystem::path web_folder = options.web_folder.empty() ? defaults.web_folder : options.web_folder;
    PlaygroundSetup setup{compiler_paths(options, defaults), web_folder, defaults.examples_folder, {}};
    setup.limits.max_children = options.max_children;
    // Declared before the server and so destroyed after it: the handlers that attach() registers
    // keep a pointer to this object.
    Playground playground(setup);
    httplib::Server server;
    playground.attach(server);

    // Binding is kept apart from listening so that the line printed below can show the port really
    // taken when 0 was asked for.
    const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                       : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    // No join is needed on this way out, since the waiter thread has not started.
    if (port < 0) {
        std::fprintf(stderr, "playground: cannot listen on %s port %d\n", options.host.c_str(), options.port);
        return 1;
    }
    std::printf("playground: http://%s:%d/\n", options.host.c_str(), port);
    std::fflush(stdout);

    // sigwait hands over a blocked signal as a plain value, so server.stop() runs in an ordinary
    // thread and not inside a signal handler.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop();
    });
    const bool stopped_cleanly = server.listen_after_bind();
    // After a failure to listen the waiter still waits: wake it.
    if (!stopped_cleanly) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return stopped_cleanly ? 0 : 1;
}
