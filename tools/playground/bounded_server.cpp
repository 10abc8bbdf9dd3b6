#include "bounded_server.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "request_head.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page compiles its WebAssembly, which needs 'wasm-unsafe-eval': that
// lets it compile WebAssembly modules, and still no script from text.
constexpr const char* security_policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

class ConnectionStream;
// Each connection has a thread of its own: these say what that thread serves.
thread_local ConnectionStream* serving = nullptr;
thread_local bool refusing_connection = false;

// One connection's socket, read through a buffer of its own; every wait ends
// at its deadline or when the server stops. A request's head is read whole
// before the library parses it, so that its framing is checked first; the
// whole request may not grow past the head's limit twice over (once for the
// head, once for a body's chunk framing) and the body's.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int sock, int stop_fd, const Limits& limits) : sock_(sock), stop_fd_(stop_fd), limits_(limits) {}

    // Waits, at most the idle time, for the first byte of the next request.
    bool await_request()
    {
        if (ended_) return false;
        if (taken_ == buffer_.size() && !wait(POLLIN, Clock::now() + limits_.idle_time)) return false;
        request_deadline_ = Clock::now() + limits_.request_time;
        request_bytes_ = 0;
        return true;
    }

    // Reads on until the bytes not yet taken hold a whole head, each of its
    // lines ended by CR LF, and checks its framing; the refusal, if any (of
    // status 0 when the client has gone or the server stops: nothing to answer).
    std::optional<Refusal> read_head()
    {
        std::size_t scanned = 0, line_start = 0;  // counted from taken_
        for (;;) {
            if (taken_ + scanned == buffer_.size()) {
                if (line_start == 0 && scanned >= limits_.max_request_line) return request_line_too_long();
                if (scanned >= limits_.max_head) return unreadable_head(limits_.max_head, limits_.request_time);
                const Received received = receive();
                if (received == Received::timed_out) return unreadable_head(limits_.max_head, limits_.request_time);
                if (received != Received::bytes) return Refusal{0, "the client has gone or the server stops"};
                continue;
            }
            if (buffer_[taken_ + scanned++] != '\n') continue;
            if (scanned == 1 || buffer_[taken_ + scanned - 2] != '\r')
                return Refusal{400, "a line of the request's head ends with LF alone, not CR LF"};
            if (line_start == 0 && scanned > limits_.max_request_line) return request_line_too_long();
            if (scanned - line_start == 2 && line_start == 0) {
                // Empty lines before the request line are passed over.
                taken_ += 2;
                scanned = 0;
            } else if (scanned - line_start == 2) {
                return framing_fault(std::string_view{buffer_}.substr(taken_, scanned));
            } else {
                line_start = scanned;
            }
        }
    }

    void end_after_reply() { ended_ = true; }
    bool ended() const { return ended_; }

    bool is_readable() const override { return taken_ < buffer_.size() || wait(POLLIN, request_deadline_); }
    bool is_writable() const override { return wait(POLLOUT, Clock::now() + limits_.write_time); }

    ssize_t read(char* into, size_t size) override
    {
        if (taken_ == buffer_.size()) {
            const Received received = receive();
            if (received != Received::bytes) return received == Received::closed ? 0 : -1;
        }
        const std::size_t count = std::min(size, buffer_.size() - taken_);
        if ((request_bytes_ += count) > 2 * limits_.max_head + limits_.max_body) return -1;
        std::memcpy(into, buffer_.data() + taken_, count);
        taken_ += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* bytes, size_t size) override
    {
        for (;;) {
            if (!wait(POLLOUT, Clock::now() + limits_.write_time)) return -1;
            const ssize_t sent = send(sock_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0 || (errno != EAGAIN && errno != EINTR)) return sent;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    enum class Received { bytes, closed, failed, timed_out };

    // Appends what the socket has to the bytes not yet taken, waiting for it
    // until the request's deadline.
    Received receive()
    {
        buffer_.erase(0, taken_);
        taken_ = 0;
        // A long head's room is not kept for the requests after it.
        if (buffer_.empty() && buffer_.capacity() > block_size) buffer_.shrink_to_fit();
        for (;;) {
            if (!wait(POLLIN, request_deadline_)) return Clock::now() >= request_deadline_ ? Received::timed_out : Received::failed;
            const std::size_t before = buffer_.size();
            buffer_.resize(before + block_size);
            const ssize_t got = recv(sock_, buffer_.data() + before, block_size, MSG_DONTWAIT);
            buffer_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got > 0) return Received::bytes;
            if (got == 0) return Received::closed;
            if (errno != EAGAIN && errno != EINTR) return Received::failed;
        }
    }

    Refusal request_line_too_long() const
    {
        return {414, "the request line is over " + std::to_string(limits_.max_request_line) + " bytes"};
    }

    // True once the socket has one of the events (or has failed), false at
    // the deadline or when the server stops.
    bool wait(short events, Clock::time_point deadline) const
    {
        for (;;) {
            pollfd entries[2] = {{sock_, events, 0}, {stop_fd_, POLLIN, 0}};
            const int ready = poll(entries, 2, poll_timeout(deadline));
            if (ready < 0 && errno == EINTR) continue;
            return ready > 0 && entries[1].revents == 0;
        }
    }

    void address_of(int (*name_of)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "0";
        if (name_of(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                        NI_NUMERICHOST | NI_NUMERICSERV);
        ip = host;
        port = std::atoi(service);
    }

    static constexpr std::size_t block_size = 4096;
    int sock_, stop_fd_;
    const Limits& limits_;
    std::string buffer_;  // received; from taken_ on, not yet read
    std::size_t taken_ = 0;
    Clock::time_point request_deadline_{};
    std::size_t request_bytes_ = 0;
    bool ended_ = false;
};

// A thread for each connection up to a limit, and no queue: past the limit
// the connection is served on the accepting thread by a refusal.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t most) : most_(most) {}

    void enqueue(std::function<void()> serve) override
    {
        auto task = std::make_shared<std::function<void()>>(std::move(serve));
        {
            const std::lock_guard lock(mutex_);
            join_finished();
            if (threads_.size() < most_) {
                const auto at = threads_.emplace(threads_.end());
                try {
                    *at = std::thread([this, at, task] {
                        (*task)();
                        const std::lock_guard done(mutex_);
                        finished_.push_back(at);
                        all_finished_.notify_all();
                    });
                    return;
                } catch (const std::system_error&) {
                    threads_.erase(at);
                }
            }
        }
        refusing_connection = true;
        (*task)();
        refusing_connection = false;
    }

    void shutdown() override
    {
        std::unique_lock lock(mutex_);
        all_finished_.wait(lock, [this] { return finished_.size() == threads_.size(); });
        join_finished();
    }

private:
    void join_finished()
    {
        for (const auto at : finished_) {
            at->join();
            threads_.erase(at);
        }
        finished_.clear();
    }

    std::size_t most_;
    std::mutex mutex_;
    std::condition_variable all_finished_;
    std::list<std::thread> threads_;
    std::vector<std::list<std::thread>::iterator> finished_;
};

// A refusal the library does not write: one at accept, or of a head it never parses.
std::string refusal_reply(const Refusal& refusal)
{
    const char* reason = refusal.status == 414 ? "URI Too Long"
                         : refusal.status == 503 ? "Service Unavailable" : "Bad Request";
    const std::string body = nlohmann::json{{"message", refusal.what()}}.dump();
    return "HTTP/1.1 " + std::to_string(refusal.status) + " " + reason + "\r\nContent-Type: application/json\r\n"
           "Content-Security-Policy: " + std::string{security_policy} +
           "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void refuse_busy(int sock, std::size_t max_connections)
{
    const std::string reply = refusal_reply(
        Refusal{503, "busy: " + std::to_string(max_connections) + " connections are open, try again"});
    // The accepting thread does not wait: a client too slow to take it gets nothing.
    send(sock, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// A reply sent before its request was read whole would be lost to the reset
// that closing over unread bytes sends: what is still coming is read and
// dropped first, for a second at most.
void close_lingering(int sock, int stop_fd)
{
    shutdown(sock, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    char dropped[1 << 14];
    for (;;) {
        pollfd entries[2] = {{sock, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(entries, 2, poll_timeout(deadline)) <= 0 || entries[1].revents != 0) break;
        if (recv(sock, dropped, sizeof dropped, MSG_DONTWAIT) <= 0) break;
    }
    close(sock);
}

// The API answers whole; a page file answers one range at most, since each
// range of a multipart reply costs its headers again.
void keep_ranges_small(httplib::Request& request)
{
    if (request.path.starts_with("/api/") || request.ranges.size() > 1) request.ranges.clear();
}

}  // namespace

BoundedServer::BoundedServer(const Limits& limits) : limits_(limits), stop_fd_(eventfd(0, EFD_CLOEXEC))
{
    if (stop_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    new_task_queue = [this] { return new ConnectionThreads(limits_.max_connections); };
    // SO_REUSEADDR alone: a port another server listens on is refused.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_keep_alive_timeout(limits_.idle_time.count());
    set_keep_alive_max_count(limits_.requests_per_connection);
    set_default_headers({{"Content-Security-Policy", security_policy}, {"X-Content-Type-Options", "nosniff"}});
    // A handler that ends the connection says so, and the library says so
    // again when the request asked for it: the reply carries it once.
    set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.get_header_value("Connection") != "close") return;
        response.headers.erase("Connection");
        response.headers.erase("Keep-Alive");
        response.set_header("Connection", "close");
        if (serving) serving->end_after_reply();
    });
}

BoundedServer::~BoundedServer()
{
    close(stop_fd_);
}

int BoundedServer::bind(const std::string& host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound < 0) return -1;
    // Listening again sets the backlog the library fixed at build time.
    if (::listen(svr_sock_, limits_.listen_backlog) != 0) return -1;
    return bound;
}

bool BoundedServer::serve()
{
    const bool stopped_cleanly = listen_after_bind();
    serve_returned_ = true;
    return stopped_cleanly;
}

void BoundedServer::stop_serving()
{
    // The event count never goes back to 0, so every wait sees it.
    const std::uint64_t one = 1;
    if (::write(stop_fd_, &one, sizeof one) < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // A stop before the accepting loop runs would be lost.
    while (!is_running() && !serve_returned_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop();
}

ChildWatch BoundedServer::watch_for_request(std::chrono::milliseconds time_limit) const
{
    return {time_limit, serving ? serving->socket() : -1, stop_fd_};
}

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    if (refusing_connection) {
        refuse_busy(sock, limits_.max_connections);
        close(sock);
        return false;
    }
    {
        ConnectionStream stream(sock, stop_fd_, limits_);
        serving = &stream;
        for (std::size_t served = 0; served < limits_.requests_per_connection && stream.await_request(); ++served) {
            if (const std::optional<Refusal> refusal = stream.read_head()) {
                const std::string reply = refusal_reply(*refusal);
                if (refusal->status != 0) stream.write(reply.data(), reply.size());
                break;
            }
            bool client_closes = false;
            const bool last = served + 1 == limits_.requests_per_connection;
            const bool replied = process_request(stream, last, client_closes, keep_ranges_small);
            if (!replied || client_closes || stream.ended()) break;
        }
        serving = nullptr;
    }
    close_lingering(sock, stop_fd_);
    return true;
}
