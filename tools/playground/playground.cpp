/*
 * Connects the compile and run replies, the examples and the page's files to the server's routes.
 * A request's head is screened before its body is read. A POST body is then gathered by
 * answer_read or comes already whole, and both ways meet in answer, which parses it, sets up a
 * budget and calls the chosen member. Refusals on any of these paths leave as JSON with a message.
 * attach must run before a request is screened, since it sets the site address that screening
 * reads.
 */
#include "playground.h"

#include "examples.h"
#include "refusal.h"
#include "request_cost.h"
#include "run_api.h"

namespace {

// After a refusal the rest of the request may be unread, so the connection ends.
void reply_json(httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    if (status >= 400) response.set_header("Connection", "close");
    // Moved, not copied: a reply may be megabytes.
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.set_header("Content-Type", "application/json");
}

void refuse(httplib::Response& response, const Refusal& refusal)
{
    reply_json(response, refusal.status, {{"message", refusal.what()}});
}

bool is_json_media_type(const std::string& content_type)
{
    // Parameters are dropped, so "application/json; charset=utf-8" passes. Without a semicolon,
    // find gives npos and substr keeps the whole text.
    const std::string media_type = content_type.substr(0, content_type.find(';'));
    return media_type == "application/json";
}

// The Refusal for a request's head that the server will not read on from, if any.
std::optional<Refusal> head_refusal(const httplib::Request& request, const SiteAddress& site, const Limits& limits)
{
    // A browser sends the host name it was asked to open, so a page opened under a foreign name
    // that resolves to this machine is turned away.
    if (!site.serves_host(request.get_header_value("Host")))
        return Refusal{403, "Host " + request.get_header_value("Host") + " is not this server's address"};
    // A request without Origin goes on, because browsers omit it when simply opening a page and
    // command-line clients seldom send it.
    if (request.has_header("Origin") && !site.serves_origin(request.get_header_value("Origin")))
        return Refusal{403, "Origin " + request.get_header_value("Origin") + " is not this server's page"};
    // A chunked body announces no length and passes this test; answer_read counts its bytes as
    // they come.
    if (request.get_header_value<std::uint64_t>("Content-Length") > limits.max_body)
        return too_large("request body", limits.max_body);
    const std::string encoding = request.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity")
        return Refusal{415, "Content-Encoding " + encoding + " is not accepted: send the body as it is"};
    const std::string transfer = request.get_header_value("Transfer-Encoding");
    if (!transfer.empty() && transfer != "chunked")
        return Refusal{501, "Transfer-Encoding " + transfer + " is not supported"};
    // An HTML form cannot send this type, and a script on another site must first ask the server's
    // permission to.
    if (request.method == "POST" && !is_json_media_type(request.get_header_value("Content-Type")))
        return Refusal{415, "Content-Type must be application/json"};
    return std::nullopt;
}

}  // namespace

// The examples are read once, here, so a missing file throws at start-up and not during a request.
Playground::Playground(const PlaygroundSetup& setup)
    : compilers_(setup.compilers),
      limits_(setup.limits),
      web_(setup.web_folder),
      examples_(load_examples(setup.examples_folder)),
      slots_(setup.limits.max_children, setup.limits.slot_wait / 2)
{
}

// Handled tells the library that the response is complete and routing must stop; Unhandled lets
// the request go on to its route.
httplib::Server::HandlerResponse Playground::screen(const httplib::Request& request,
                                                    httplib::Response& response) const
{
    const std::optional<Refusal> refusal = head_refusal(request, *site_, limits_);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    refuse(response, *refusal);
    return httplib::Server::HandlerResponse::Handled;
}

void Playground::attach(BoundedServer& server, const SiteAddress& site)
{
    // Only the address is kept, so the caller's site must live for as long as requests are served.
    site_ = &site;
    server.set_payload_max_length(limits_.max_body);
    // A refusal of the head goes out in place of a 100 Continue, so that a
    // client that waits for one sends no body.
    server.set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
        return screen(request, response) == httplib::Server::HandlerResponse::Handled ? response.status : 100;
    });
    // Before the body is read.
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { return screen(request, response); });
    server.set_error_handler([this](const httplib::Request&, httplib::Response& response) {
        // A body means that a refusal has already been written, and its own message must stay.
        // What remains are the library's bare error statuses, which get the same JSON form here.
        if (!response.body.empty()) return;
        if (response.status == 413) refuse(response, too_large("request body", limits_.max_body));
        else if (response.status == 404) refuse(response, Refusal{404, "not found"});
        else if (response.status == 400)
            refuse(response, unreadable_head(limits_.max_head, limits_.request_time));
        else refuse(response, Refusal{response.status, "request refused"});
    });

    for (const auto& [path, api] : {std::pair{"/api/compile", &Playground::compile}, std::pair{"/api/run", &Playground::run}}) {
        // api is captured by value because it belongs to the loop, while the server is captured by
        // reference and must outlive its handlers.
        server.Post(path, [this, api, &server](const httplib::Request&, httplib::Response& response,
                                               const httplib::ContentReader& reader) {
            answer_read(reader, response, api, server);
        });
        // A request without a body does not come with a reader.
        server.Post(path, [this, api, &server](const httplib::Request& request, httplib::Response& response) {
            answer(request.body, response, api, server);
        });
    }
    server.Get("/api/examples", [this](const httplib::Request&, httplib::Response& response) {
        reply_json(response, 200, examples_);
    });
    // This pattern matches any path, and the library tries routes in the order they were added, so
    // it must come after /api/examples.
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const WebFolder::File* file = web_.find(request.path);
        if (!file) return refuse(response, Refusal{404, "not found"});
        response.set_content(file->bytes, file->content_type.c_str());
    });
}

// Every form of body (a length, chunks) is held to the limit while it comes.
void Playground::answer_read(const httplib::ContentReader& reader, httplib::Response& response, Api api,
                             const BoundedServer& server)
{
    std::string body;
    bool over = false;
    const bool whole = reader([&](const char* bytes, std::size_t length) {
        // body never grows past the limit, so the subtraction cannot wrap. With a limit of 100 and
        // 90 bytes held, a piece of 10 is added and one of 11 is refused.
        over = length > limits_.max_body - body.size();
        if (!over) body.append(bytes, length);
        return !over;
    });
    // Must be tested before whole: returning false above also makes the reader report failure,
    // which would otherwise be answered as a 400.
    if (over) return refuse(response, too_large("request body", limits_.max_body));
    if (!whole)
        return refuse(response, Refusal{400, "the request body did not arrive whole and well formed within " +
                                                 std::to_string(limits_.request_time.count()) + " s"});
    answer(body, response, api, server);
}

void Playground::answer(const std::string& body, httplib::Response& response, Api api, const BoundedServer& server)
{
    // With exceptions turned off, malformed text gives a discarded value, tested on the next line.
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (request.is_discarded()) return refuse(response, Refusal{400, "the request body is not JSON"});
    try {
        const RequestKind kind = api == &Playground::run ? RequestKind::run : RequestKind::compile;
        // Made only after parsing, because the expected cost depends on the request's content as
        // well as its size.
        RequestBudget budget(slots_, limits_, server.watch_for_request(limits_.compile_time),
                             expected_cost(kind, request, body.size(), limits_));
        // The member runs before reply_json touches the response, so if it throws, the handlers
        // below start from a response without a half-made reply.
        reply_json(response, 200, (this->*api)(request, budget));
    } catch (const Refusal& refusal) {
        // Caught ahead of the general case, so that a refusal keeps its own status and does not
        // become a 500.
        refuse(response, refusal);
    } catch (const std::exception& failure) {
        refuse(response, Refusal{500, failure.what()});
    }
}

// Has the same signature as run, which lets answer call either through one member pointer.
nlohmann::json Playground::compile(const nlohmann::json& request, RequestBudget& budget)
{
    return compile_reply(request, compilers_, limits_, budget);
}

nlohmann::json Playground::run(const nlohmann::json& request, RequestBudget& budget)
{
    return run_reply(request, limits_, budget);
}
