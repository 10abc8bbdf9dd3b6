/*
 * Gathers the state one server answers from: compiler paths, limits, web folder, examples and
 * child slots. The API handlers compile and run share one signature, so answer and answer_read can
 * take either as a member pointer; a handler gets the request as JSON and the budget its child
 * runs draw on, and returns the reply as JSON.
 */
#pragma once

#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bounded_server.h"
#include "child_slots.h"
#include "compile_api.h"
#include "request_budget.h"
#include "server_limits.h"
#include "site_address.h"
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
    // The server is bound to the site's address.
    void attach(BoundedServer& server, const SiteAddress& site);

private:
    using Api = nlohmann::json (Playground::*)(const nlohmann::json&, RequestBudget&);
    httplib::Server::HandlerResponse screen(const httplib::Request& request, httplib::Response& response) const;
    void answer(const std::string& body, httplib::Response& response, Api api, const BoundedServer& server);
    void answer_read(const httplib::ContentReader& reader, httplib::Response& response, Api api,
                     const BoundedServer& server);
    nlohmann::json compile(const nlohmann::json& request, RequestBudget& budget);
    nlohmann::json run(const nlohmann::json& request, RequestBudget& budget);

    CompilerPaths compilers_;
    Limits limits_;
    WebFolder web_;
    nlohmann::json examples_;
    ChildSlots slots_;
    // Null until set, and not owned: the SiteAddress must outlive its use here.
    const SiteAddress* site_ = nullptr;
};
