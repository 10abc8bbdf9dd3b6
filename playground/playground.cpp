/*
 * Registers the HTTP handlers and turns what they produce into JSON replies or files. A POST goes
 * through answer(), which parses the body, takes a child slot and calls the member function its
 * route passed in; a Refusal thrown on the way becomes a reply with its own status. The examples
 * and the page's files need no slot. The handlers share this object's limits, slots and loaded
 * examples, so it must outlive the server's use of them.
 */
#include "playground.h"

#include "examples.h"
#include "refusal.h"
#include "run_api.h"

namespace {

void reply_json(httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    // Text that is not valid UTF-8 gets replacement characters here; with the default handler
    // dump() would throw instead.
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& message)
{
    reply_json(response, status, {{"message", message}});
}

}  // namespace

Playground::Playground(const PlaygroundSetup& setup)
    : compilers_(setup.compilers),
      limits_(setup.limits),
      web_(setup.web_folder),
      examples_(load_examples(setup.examples_folder)),
      slots_(setup.limits.max_children)
{
}

void Playground::attach(httplib::Server& server)
{
    server.set_payload_max_length(limits_.max_body);
    // Refused before the body is read, when its announced length is too long.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // A request that announces no length counts as 0 and passes here, so the payload limit set
        // above is still needed for it.
        if (request.get_header_value<std::uint64_t>("Content-Length") <= limits_.max_body)
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(response, 413, "request body over " + std::to_string(limits_.max_body) + " bytes");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler([this](const httplib::Request&, httplib::Response& response) {
        // A body already present is the message refuse() wrote, which must not be overwritten.
        if (!response.body.empty()) return;
        if (response.status == 413) refuse(response, 413, "request body over " + std::to_string(limits_.max_body) + " bytes");
        else if (response.status == 404) refuse(response, 404, "not found");
        else refuse(response, response.status, "request refused");
    });

    server.Post("/api/compile", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response, &Playground::compile);
    });
    server.Post("/api/run", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response, &Playground::run);
    });
    server.Get("/api/examples", [this](const httplib::Request&, httplib::Response& response) {
        reply_json(response, 200, examples_);
    });
    // Registered last because the server tries GET patterns in order, and this one would also
    // match /api/examples.
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const WebFolder::File* file = web_.find(request.path);
        if (!file) return refuse(response, 404, "not found");
        // The page loads nothing but its own files.
        response.set_header("Content-Security-Policy", "default-src 'self'");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_content(file->bytes, file->content_type.c_str());
    });
}

void Playground::answer(const httplib::Request& request, httplib::Response& response, Api api)
{
    // With exceptions turned off, malformed text gives a discarded value, answered with 400 before
    // any slot is taken.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return refuse(response, 400, "the request body is not JSON");
    // The slot lives until this function returns, so it covers the whole API call.
    const ChildSlots::Held slot = slots_.try_take();
    if (!slot)
        return refuse(response, 503,
                      "busy: all " + std::to_string(limits_.max_children) + " child process slots are in use, try again");
    // Refusal is itself a std::exception, so its handler must come first or each refusal would be
    // answered with 500.
    try {
        reply_json(response, 200, (this->*api)(body));
    } catch (const Refusal& refusal) {
        refuse(response, refusal.status, refusal.what());
    } catch (const std::exception& failure) {
        refuse(response, 500, failure.what());
    }
}

nlohmann::json Playground::compile(const nlohmann::json& request)
{
    return compile_reply(request, compilers_, limits_, slots_);
}

nlohmann::json Playground::run(const nlohmann::json& request)
{
    return run_reply(request, limits_);
}
