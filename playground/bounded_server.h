#pragma once

#include <atomic>

#include <httplib.h>

#include "child_wait.h"
#include "server_limits.h"

// The HTTP server with every connection bounded: how many are held (one
// thread each; past the limit one is answered 503 and closed at accept),
// how long one may wait idle, how long and how large a request's head and
// body may be in coming, and how long a reply may take to be taken in.
// Stopping wakes every wait at once.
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
