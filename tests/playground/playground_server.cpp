/*
 * Starts the built playground as a child process, learns its port from what it prints, sends it
 * HTTP requests and holds it to a clean exit. The constructor returns only once the port is known,
 * so requests can follow at once. get and post use a new httplib client for each request, while
 * raw writes its bytes to a socket of its own; all of them return an HttpReply or throw when none
 * comes. stop ends and reaps the child and clears pid_, which tells the destructor that nothing is
 * left to do.
 */
#include "playground_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Bounds the whole wait for the port line, however many reads it takes.
constexpr auto start_limit = std::chrono::seconds(10);
// After this long stop() turns to SIGKILL and records a failure.
constexpr auto stop_limit = std::chrono::seconds(5);

// Reads the line "playground: http://127.0.0.1:PORT/" the server prints once
// it listens.
int read_port(int from_server)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + start_limit;
    // A pipe may hand over the line in pieces, so the text is gathered until its line end has
    // come.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{from_server, POLLIN, 0};
        // The time left is checked before poll is called, because a negative timeout would make
        // poll wait without end.
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("the playground did not start");
        char block[256];
        const ssize_t got = read(from_server, block, sizeof block);
        // A read of 0 bytes means the child's end of the pipe is closed, which happens when it
        // exits before it listens.
        if (got <= 0) throw std::runtime_error("the playground ended at start: " + line);
        line.append(block, static_cast<std::size_t>(got));
    }
    const std::size_t colon = line.rfind(':');
    return std::stoi(line.substr(colon + 1));
}

HttpReply reply_of(const httplib::Result& result)
{
    // Only a failed exchange has no result; a reply with status 400 or 500 is returned like any
    // other.
    if (!result) throw std::runtime_error("no reply from the playground");
    return {result->status, result->body, result->headers};
}

httplib::Headers headers_of(const std::string& head)
{
    httplib::Headers headers;
    // at stands on the line end before a header and end on the one after it, so the status line is
    // skipped. In "HTTP/1.1 200 OK\r\nA: b" at is 15 and the header starts at 17. The last header
    // has no line end after it and runs to the end of head.
    for (std::size_t at = head.find("\r\n"), end; at != std::string::npos; at = end) {
        end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        if (const std::size_t colon = line.find(": "); colon != std::string::npos)
            headers.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return headers;
}

}  // namespace

PlaygroundServer::PlaygroundServer(const std::vector<std::string>& options, const std::vector<std::string>& settings)
{
    int fds[2];
    // Both ends close by themselves at exec. The copy that dup2 puts on the child's standard
    // output does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    // A server that refuses a body closes its end while the client writes.
    std::signal(SIGPIPE, SIG_IGN);
    // Port 0 lets the system choose a free port, which read_port then learns from the output.
    std::vector<std::string> words{PLAYGROUND_PATH, "--port", "0", "--host", "127.0.0.1"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until execve.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"LSAN_OPTIONS=suppressions=" LEAK_SUPPRESSIONS};
    environment.insert(environment.end(), settings.begin(), settings.end());
    for (char** setting = environ; *setting; ++setting) {
        // The name keeps its "=", so a setting of HOME does not hide HOMEPAGE. Inherited entries
        // are added only when no earlier entry has the name, which gives settings precedence over
        // the test's own environment.
        const std::string_view name = std::string_view{*setting}.substr(0, std::string_view{*setting}.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(), [&](const std::string& set) { return set.starts_with(name); }))
            environment.emplace_back(*setting);
    }
    std::vector<char*> envp;
    for (std::string& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Even a test that crashes leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, the child already has another parent and ends here.
        if (getppid() != parent) _exit(1);
        dup2(fds[1], STDOUT_FILENO);
        execve(PLAYGROUND_PATH, argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // While the parent held this end open, read_port would see no end of file from a child that
    // died.
    close(fds[1]);
    try {
        port_ = read_port(fds[0]);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the child is killed and
        // reaped here.
        close(fds[0]);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw;
    }
    close(fds[0]);
}

// A clean stop is part of the test: in the sanitizer build a leak or an
// error shows only in the server's exit status.
PlaygroundServer::~PlaygroundServer()
{
    // A server already stopped has pid_ -1, and kill with -1 would address every process the test
    // may signal.
    if (pid_ > 0) stop();
}

std::chrono::milliseconds PlaygroundServer::stop(int stop_signal)
{
    const auto start = std::chrono::steady_clock::now();
    kill(pid_, stop_signal);
    int status = 0;
    // 0 means the child is still running; any other result ends the wait.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > start + stop_limit) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            ADD_FAILURE() << "the playground did not stop on signal " << stop_signal;
            // status is still 0 here, so the check after the loop does not report the same failure
            // again.
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // Death by the signal itself also fails: the server has to catch it and exit with 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "the playground ended with status " << status;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

httplib::Client PlaygroundServer::client() const
{
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    return client;
}

HttpReply PlaygroundServer::get(const std::string& path) const
{
    return reply_of(client().Get(path.c_str()));
}

HttpReply PlaygroundServer::post(const std::string& path, const std::string& body) const
{
    return reply_of(client().Post(path.c_str(), body, "application/json"));
}

HttpReply PlaygroundServer::raw(const std::string& request) const
{
    const int socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket_fd);
        throw std::runtime_error("cannot connect to the playground");
    }
    send(socket_fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pollfd watched{socket_fd, POLLIN, 0};
        // The wait ends after a second of silence or ten seconds in all, and what has come by then
        // is judged below.
        if (std::chrono::steady_clock::now() > deadline || poll(&watched, 1, 1000) <= 0) break;
        char block[4096];
        const ssize_t got = recv(socket_fd, block, sizeof block, 0);
        if (got <= 0) break;
        answer.append(block, static_cast<std::size_t>(got));
        // One reply is all a test reads, so it stops at the end of the body.
        const std::size_t head_end = answer.find("\r\n\r\n");
        // The length counts only when it stands in the head, so the same words in a body are not
        // taken for it. The number starts 16 characters on, after "Content-Length: ", and the body
        // 4 after the head's end.
        const std::size_t length_at = answer.find("Content-Length: ");
        if (head_end != std::string::npos && length_at != std::string::npos && length_at < head_end &&
            answer.size() >= head_end + 4 + std::stoul(answer.substr(length_at + 16)))
            break;
    }
    close(socket_fd);
    const std::size_t head_end = answer.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters with the code at 9 to 11, so anything shorter has no status
    // to read.
    if (answer.size() < 12 || head_end == std::string::npos) throw std::runtime_error("no reply: " + answer);
    return {std::stoi(answer.substr(9, 3)), answer.substr(head_end + 4), headers_of(answer.substr(0, head_end))};
}

nlohmann::json compile_request(const std::string& compiler, const std::string& source)
{
    return {{"compiler", compiler}, {"source", source}};
}
