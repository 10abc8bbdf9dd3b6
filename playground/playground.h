/*
 * Declares the server object and its setup: attach() registers the routes, and both POST routes go
 * through answer(), which receives the member function to call as an Api pointer.
 */
#pragma once

#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "child_slots.h"
#include "compile_api.h"
#include "server_limits.h"
#include "web_folder.h"

struct PlaygroundSetup {
    CompilerPaths compilers;
    std::filesystem::path web_folder;
    std::filesystem::path examples_folder;
    Limits limits;
};

// The page, the examples and the two API routes on one server.
class Playground {
public:
    explicit Playground(const PlaygroundSetup& setup);
    void attach(httplib::Server& server);

private:
    using Api = nlohmann::json (Playground::*)(const nlohmann::json&);
    void answer(const httplib::Request& request, httplib::Response& response, Api api);
    nlohmann::json compile(const nlohmann::json& request);
    nlohmann::json run(const nlohmann::json& request);

    CompilerPaths compilers_;
    Limits limits_;
    WebFolder web_;
    nlohmann::json examples_;
    // Sized from limits_.max_children, the number the busy message also shows.
    ChildSlots slots_;
};
