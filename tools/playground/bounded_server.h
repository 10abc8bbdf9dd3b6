#pragma once

#include <atomic>
#include <string_view>

#include <httplib.h>

#include "child_wait.h"
#include "server_limits.h"

// The HTTP server with every connection bounded: how many are held (one
// thread each; past the limit one is answered 503 and closed at accept),
// how long one may wait idle, how long and how large a request's head and
// body may be in coming, and how long a reply may take to be taken in.
// Stopping wakes every wait at once.
//
// This layer fills three gaps in the library, and can go once it closes them:
// 1. it reads a connection through a stream of its own with a timeout for
//    each read alone, and parses a head that can be read two ways: here each
//    connection has a stream of ours (a deadline for the whole request, caps
//    on the head and the body's framing, every wait woken by a stop, the head
//    read whole and its framing checked first), which takes overriding the
//    private virtual process_and_close_socket and calling the protected
//    process_request;
// 2. its listen backlog is fixed when it is built: the protected svr_sock_ is
//    listened on again with ours;
// 3. its thread pool queues connections without bound: a task queue of ours
//    holds a thread for each up to a limit and refuses the rest at accept.
// The first two lean on the internals of this one version.
static_assert(std::string_view{CPPHTTPLIB_VERSION} == "0.11.4",
              "BoundedServer overrides cpp-httplib 0.11.4's internals: check them against this version");

class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(const Limits& limits);
    ~BoundedServer() override;
    BoundedServer(const BoundedServer&) = delete;
    BoundedServer& operator=(const BoundedServer&) = delete;

    // Binds without sharing the port (no SO_REUSEPORT) and listens with the
    // configured backlog; the bound port, or -1 with errno set.
    int bind(const std::string& host, int port);
    // Serves until stopped; false when listening failed.
    bool serve();
    // Safe from any thread, and before serve has begun.
    void stop_serving();

    // The watch for a child started for the request this thread serves.
    ChildWatch watch_for_request(std::chrono::milliseconds time_limit) const;

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits limits_;
    int stop_fd_ = -1;
    std::atomic<bool> serve_returned_{false};
};
