#pragma once

#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "files.h"

// The built playground as its users start it, on an ephemeral port of
// 127.0.0.1, stopped when the object goes.

struct HttpReply {
    int status = 0;
    std::string body;
    httplib::Headers headers;
    nlohmann::json json() const { return nlohmann::json::parse(body); }
};

class PlaygroundServer {
public:
    // The settings are added to its environment, replacing ones of the same name.
    explicit PlaygroundServer(const std::vector<std::string>& options = {},
                              const std::vector<std::string>& settings = {});
    PlaygroundServer(const PlaygroundServer&) = delete;
    PlaygroundServer& operator=(const PlaygroundServer&) = delete;
    ~PlaygroundServer();

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    httplib::Client client() const;
    // Sends the signal and returns how long the server took to end; a
    // failure when it ends uncleanly or not within five seconds.
    std::chrono::milliseconds stop(int stop_signal = SIGTERM);
    HttpReply get(const std::string& path) const;
    HttpReply post(const std::string& path, const std::string& body) const;
    HttpReply post_json(const std::string& path, const nlohmann::json& body) const { return post(path, body.dump()); }
    // Sends these exact bytes and returns the status line's code and the
    // body, for requests a client library would rewrite.
    HttpReply raw(const std::string& request) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One server for all the tests of a suite.
class SharedServer : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new PlaygroundServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static inline PlaygroundServer* server = nullptr;
};

// A folder of the test's own, removed with what it holds.
class InScratchFolder : public testing::Test {
protected:
    ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
};

nlohmann::json compile_request(const std::string& compiler, const std::string& source);
