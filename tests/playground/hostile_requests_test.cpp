/*
 * Runs the playground server as a separate process and sends it requests that are oversized,
 * ambiguous, half finished or too many, mostly over plain sockets, since an HTTP client would not
 * send such bytes. The replies are held to exact status codes and messages, and to time limits
 * where the server must not be kept waiting. A fixture with a stalling nasm checks that child
 * processes and temporary directories are gone after a time limit, a lost client or a stop. The
 * last tests cover host and origin matching, a port in use and start-up.
 */
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files.h"
#include "playground_server.h"
#include "run_program.h"
#include "site_address.h"

namespace {

// Returns a connected, blocking socket that the caller must close. Close-on-exec keeps programs
// started by the tests from inheriting it, since a copy held there would keep the connection open
// after the test closes its own.
int connect_to(const PlaygroundServer& server)
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The descriptor has no other owner yet, so it is closed before the throw.
        close(sock);
        throw std::runtime_error("cannot connect to the playground");
    }
    return sock;
}

// Owns the sockets in it and closes them at the end of the scope, also when an ASSERT returns
// early. Declared after the server, it is destroyed first. It must not be copied, as both copies
// would close the same descriptors.
struct Sockets {
    std::vector<int> open;
    ~Sockets()
    {
        for (const int sock : open) close(sock);
    }
};

// Sends the bytes, shuts the sending side down when asked, and returns all
// the server sends until it closes the connection; "(left open)" when it has
// not closed it within three seconds.
std::string exchange_until_closed(const PlaygroundServer& server, const std::string& request, bool half_close = false)
{
    const int sock = connect_to(server);
    // The server may already have refused and closed while this is still sending. MSG_NOSIGNAL
    // turns that into an error return, where SIGPIPE would end the whole test program.
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    if (half_close) shutdown(sock, SHUT_WR);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    char block[4096];
    // Starts above zero so that the loop is entered, and stays so through polls that time out. The
    // 100 ms poll lets the deadline be looked at even when no bytes come.
    ssize_t got = 1;
    while (got > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{sock, POLLIN, 0};
        if (poll(&watched, 1, 100) <= 0) continue;
        if ((got = recv(sock, block, sizeof block, 0)) > 0) answer.append(block, static_cast<std::size_t>(got));
    }
    close(sock);
    // Zero is an orderly close and a negative value a reset, and both count as closed. A positive
    // value here means that the deadline ended the loop.
    return got > 0 ? answer + "(left open)" : answer;
}

// The search goes on one character after each match, so overlapping matches count: "aa" is in
// "aaa" twice.
std::size_t count_of(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The connection is reset rather than closed: the peer is gone both ways.
void reset(int sock)
{
    // Linger switched on with a time of zero makes close send a reset and drop unsent data, where
    // a plain close would send an orderly end.
    const linger at_once{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    close(sock);
}

// The result ends with the blank line that closes the head, so the extra headers must be whole
// lines, each with its CR LF, or an empty string. No length field is added: the caller gives
// Content-Length or Transfer-Encoding.
std::string post_head(const PlaygroundServer& server, const std::string& path, const std::string& more_headers)
{
    return "POST " + path + " HTTP/1.1\r\nHost: " + server.host() + "\r\nContent-Type: application/json\r\n" +
           more_headers + "\r\n";
}

const std::string compile_body = R"({"compiler":"barecomp","source":"a:=b*2"})";

class Bodies : public SharedServer {};

TEST_F(Bodies, ChunkedAreHeldToTheLimitWhileTheyComeAndPassWithinIt)
{
    // 256 KiB is 262144 bytes, hex 40000, which is the size written before each chunk. Four chunks
    // make exactly the limit of 1048576 bytes, and the fifth goes over it.
    const std::string piece(256 << 10, ' ');
    std::string over = post_head(*server, "/api/compile", "Transfer-Encoding: chunked\r\n");
    for (int count = 0; count < 5; ++count) over += "40000\r\n" + piece + "\r\n";
    const HttpReply refused = server->raw(over + "0\r\n\r\n");
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.json()["message"], "request body over 1048576 bytes");
    // A chunk size line that never ends is framing past what any body needs.
    const HttpReply endless = server->raw(post_head(*server, "/api/compile", "Transfer-Encoding: chunked\r\n") +
                                          std::string(1300 << 10, '0'));
    EXPECT_EQ(endless.status, 400);
    EXPECT_EQ(endless.json()["message"], "the request body did not arrive whole and well formed within 10 s");

    // Chunk sizes are hexadecimal. The 41 bytes of the body go as "10", which is 16, and the
    // remaining 25 as "19"; the chunk of size 0 ends the body.
    const std::string within = post_head(*server, "/api/compile", "Transfer-Encoding: chunked\r\n") + "10\r\n" +
                               compile_body.substr(0, 16) + "\r\n" +
                               (std::stringstream{} << std::hex << compile_body.size() - 16).str() + "\r\n" +
                               compile_body.substr(16) + "\r\n0\r\n\r\n";
    EXPECT_EQ(server->raw(within).status, 200);
}

// The declared length is far below the limit, so the 415 can come from Content-Encoding alone.
TEST_F(Bodies, CompressedAreRefusedBeforeTheyAreRead)
{
    const HttpReply reply = server->raw(post_head(*server, "/api/compile",
                                                  "Content-Encoding: gzip\r\nContent-Length: 4\r\n") + "\x1f\x8b\x08\x00");
    EXPECT_EQ(reply.status, 415);
    EXPECT_EQ(reply.json()["message"], "Content-Encoding gzip is not accepted: send the body as it is");
}

TEST_F(Bodies, AHeadOverItsLimitIsRefused)
{
    // The filler of 70000 bytes takes the head past 65536 in a single field, while the request
    // line stays short, so the reply is about the head as a whole.
    const HttpReply reply = server->raw(post_head(*server, "/api/compile", "X-Filler: " + std::string(70000, 'x') + "\r\n"));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json()["message"], "the request's head is malformed, over 65536 bytes, or not received within 10 s");
}

class HalfClosedClients : public SharedServer {};

// As nc -N does: the whole request, then the sending side shut down.
TEST_F(HalfClosedClients, AreAnsweredOnceWithOneConnectionClose)
{
    const std::string run_body = R"({"listing":"\tMOV   AX,[B]\r\n\tMOV   [A],AX\r\n","inputs":{"B":7}})";
    const struct {
        const char* path;
        std::string body;
        const char* status_line;
    } cases[] = {
        {"/api/compile", compile_body, "HTTP/1.1 200 OK\r\n"},
        {"/api/run", run_body, "HTTP/1.1 200 OK\r\n"},
        {"/api/compile", "{", "HTTP/1.1 400 Bad Request\r\n"},
    };
    for (const auto& test : cases)
        for (const char* asks : {"Connection: close\r\n", ""}) {
            const std::string request = post_head(*server, test.path, std::string{asks} + "Content-Length: " +
                                                                           std::to_string(test.body.size()) + "\r\n") +
                                        test.body;
            // The client's sending side is shut down after the request, so the server closes the
            // connection even where its reply offers to keep it alive, and the exchange ends
            // before its deadline.
            const std::string answer = exchange_until_closed(*server, request, true);
            EXPECT_TRUE(answer.starts_with(test.status_line)) << test.path << " " << asks << answer;
            // A second status line would mean that the end of input had been answered as though it
            // were another request.
            EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1u) << answer;
            // Index 9 is the first digit of the status, just after "HTTP/1.1 ". A reply must say
            // close when the client asked for it or when it is a 4xx; otherwise it carries
            // Keep-Alive.
            const bool closes = *asks != '\0' || test.status_line[9] == '4';
            EXPECT_EQ(count_of(answer, "\r\nConnection: close\r\n"), closes ? 1u : 0u) << answer;
            EXPECT_EQ(count_of(answer, "\r\nKeep-Alive:"), closes ? 0u : 1u) << answer;
        }
}

class Framing : public SharedServer {};

// Each is refused before its body is read, and the connection closed: the
// bytes after its head never come back as a request of their own.
TEST_F(Framing, ThatCouldBeReadTwoWaysIsRefusedAndTheConnectionClosed)
{
    const std::string host = "Host: " + server->host() + "\r\n";
    const std::string length = std::to_string(compile_body.size());
    // A complete second request, placed right behind the body. Its reply would show up in the
    // answer if the server went on reading after a refusal.
    const std::string tail = "GET /api/examples HTTP/1.1\r\n" + host + "\r\n";
    // Puts the given framing fields into an otherwise valid POST. The rows built with it thus
    // differ in these fields alone, and the same body and second request follow in each.
    auto post = [&](const std::string& fields) {
        return "POST /api/compile HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n" + fields + "\r\n" +
               compile_body + tail;
    };
    // The rows cover lengths that are not plain digits, repeated or conflicting fields, folded
    // lines, stray control characters and line ends, and the Host rules. The last two have request
    // lines just over 8192 bytes and past the 65536 of a whole head: both must get 414, so the
    // line's own limit is applied first.
    const struct {
        std::string request;
        const char* status_line;
        const char* message;
    } cases[] = {
        {post("Content-Length: " + length + "abc\r\n"), "400 Bad Request", "Content-Length must be decimal digits alone"},
        {post("Content-Length: " + length + ", " + length + "\r\n"), "400 Bad Request",
         "Content-Length must be decimal digits alone"},
        {post("Content-Length: " + length + "\r\nContent-Length: 1000\r\n"), "400 Bad Request",
         "more than one Content-Length field"},
        {post("Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n"), "400 Bad Request",
         "more than one Content-Length field"},
        {post("X-Note: a\r\n Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n"), "400 Bad Request",
         "a header field is folded onto a continuation line"},
        {post("Content-Length: " + length + "\r\nX-Note: a\r\n\tb\r\n"), "400 Bad Request",
         "a header field is folded onto a continuation line"},
        {post("Transfer-Encoding : chunked\r\nContent-Length: " + length + "\r\n"), "400 Bad Request",
         "a header field name has blanks before its colon"},
        {post("Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n"), "400 Bad Request",
         "a request may not have both Content-Length and Transfer-Encoding"},
        {post("Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n"), "400 Bad Request",
         "more than one Transfer-Encoding field"},
        {post("Content-Length: " + length + "\r\nX-Note: a\rb\r\n"), "400 Bad Request",
         "header field X-Note has a control character"},
        {post("Content-Length: " + length + "\r\nX-Note: a\n"), "400 Bad Request",
         "a line of the request's head ends with LF alone, not CR LF"},
        {post("Content-Length: " + length + "\r\nX(Note): a\r\n"), "400 Bad Request", "a header field name is not a token"},
        {post("Content-Length: " + length + "\r\nX-Note\r\n"), "400 Bad Request", "a header line has no colon"},
        {"GET /api/examples HTTP/1.1\r\n" + host + host + "\r\n" + tail, "400 Bad Request", "more than one Host field"},
        {"GET /api/examples HTTP/1.1\r\n\r\n" + tail, "400 Bad Request", "an HTTP/1.1 request must have a Host field"},
        {"GET /" + std::string(8200, 'a') + " HTTP/1.1\r\n" + host + "\r\n", "414 URI Too Long",
         "the request line is over 8192 bytes"},
        {"GET /" + std::string(70 << 10, 'a') + " HTTP/1.1\r\n" + host + "\r\n", "414 URI Too Long",
         "the request line is over 8192 bytes"},
    };
    for (const auto& test : cases) {
        // Here the sending side stays open, so the server has to close by itself. If it did not,
        // "(left open)" would be appended and the ends_with below would fail.
        const std::string answer = exchange_until_closed(*server, test.request);
        // Ending with the refusal's message, the answer holds no reply after it.
        EXPECT_TRUE(answer.starts_with(std::string{"HTTP/1.1 "} + test.status_line + "\r\n")) << test.message << "\n" << answer;
        EXPECT_TRUE(answer.ends_with(nlohmann::json{{"message", test.message}}.dump())) << answer;
    }
    // Blank lines before a request line are passed over, and a request with
    // its fields as they should be is served.
    const std::string answer =
        exchange_until_closed(*server, "\r\n\r\n" + post("Content-Length: " + length + "\r\n"), true);
    // The valid POST and the GET behind it are both answered, which shows that the second request
    // is a working one and that its absence above is due to the refusal.
    EXPECT_EQ(count_of(answer, "HTTP/1.1 200 OK\r\n"), 2u) << answer;
}

class CrossSite : public SharedServer {};

// A request must name this server in Host, and in Origin if it has one, or it gets 403; a content
// type other than JSON gets 415. The right name with another port is refused too, while localhost
// and a charset parameter are accepted. Rows without a Host header leave it to the client library.
TEST_F(CrossSite, RequestsNamingAnotherSiteOrNotJsonAreRefused)
{
    const struct {
        httplib::Headers headers;
        const char* content_type;
        int status;
    } cases[] = {
        {{{"Origin", "http://evil.example"}}, "application/json", 403},
        {{{"Origin", "null"}}, "application/json", 403},
        {{}, "text/plain", 415},
        {{}, "application/x-www-form-urlencoded", 415},
        {{{"Origin", "http://" + server->host()}}, "application/json", 200},
        {{{"Host", "localhost:" + std::to_string(server->port())}}, "application/json; charset=utf-8", 200},
        {{{"Host", "evil.example"}}, "application/json", 403},
        {{{"Host", "127.0.0.1:1"}}, "application/json", 403},
    };
    for (const auto& test : cases) {
        const httplib::Result result = server->client().Post("/api/compile", test.headers, compile_body, test.content_type);
        // The result is empty when no reply came at all, and reading its status would then be
        // undefined.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, test.status) << test.content_type << " " << result->body;
    }
}

class Replies : public SharedServer {};

// An absent header gives "(none)", so a failure message tells it from one sent with an empty
// value.
std::string header_of(const HttpReply& reply, const char* name)
{
    const auto found = reply.headers.find(name);
    return found == reply.headers.end() ? "(none)" : found->second;
}

// The headers have to be on refusals and unknown paths as well as on the page itself, so the list
// mixes GETs and bad POSTs. A new kind of reply should be added to it.
TEST_F(Replies, CarryTheSecurityPolicyAndNoSniffingEveryOne)
{
    const HttpReply replies[] = {server->get("/"), server->get("/api/examples"), server->get("/missing"),
                                 server->post("/api/compile", "{"), server->post("/api/run", "")};
    for (const HttpReply& reply : replies) {
        EXPECT_EQ(header_of(reply, "Content-Security-Policy"), "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'")
            << reply.status;
        EXPECT_EQ(header_of(reply, "X-Content-Type-Options"), "nosniff") << reply.status;
    }
}

TEST_F(Replies, GiveOneRangeOfAPageFileAndNoneOfTheApi)
{
    const std::string whole = server->get("/app.js").body;
    auto get = [&](const char* path, const std::string& ranges) {
        return server->client().Get(path, {{"Range", "bytes=" + ranges}});
    };
    // Both ends of a byte range are included, so 0-9 is ten bytes.
    const auto one = get("/app.js", "0-9");
    EXPECT_EQ(one->status, 206);
    EXPECT_EQ(one->body, whole.substr(0, 10));
    // Builds 2700 ranges, each of them the whole file. The reply must be the file once with status
    // 200, not a multipart body with 2700 copies of it.
    std::string many = "0-";
    for (int range = 1; range < 2700; ++range) many += ",0-";
    const auto several = get("/app.js", many);
    EXPECT_EQ(several->status, 200);
    EXPECT_EQ(several->body, whole);
    // A range on an API path is passed over: the status is 200 and the JSON is whole.
    const auto api = get("/api/examples", "0-9");
    EXPECT_EQ(api->status, 200);
    EXPECT_EQ(nlohmann::json::parse(api->body), server->get("/api/examples").json());
}

TEST(Connections, ManyIdleOnesDoNotDelayACompile)
{
    const PlaygroundServer server;
    Sockets idle;
    // These connections send nothing, so whatever the server sets aside for them is held while the
    // compile is timed.
    for (int count = 0; count < 100; ++count) idle.open.push_back(connect_to(server));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.post("/api/compile", compile_body).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(Connections, PastTheLimitAreRefusedAtOnce)
{
    const PlaygroundServer server;
    Sockets held;
    // Fills the limit of 512 exactly, so the next connection is the first one over it.
    for (int count = 0; count < 512; ++count) held.open.push_back(connect_to(server));
    // The last one is taken once the others all have their threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    const HttpReply refused = server.raw("GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
    // The refusal must not wait for one of the idle connections to end or time out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.json()["message"], "busy: 512 connections are open, try again");
}

// While the server is stopped only the listen backlog takes connections in.
TEST(Connections, ABurstOfTwoHundredIsHeldAndAllAnswered)
{
    const PlaygroundServer server;
    // A stopped process accepts nothing, but the kernel still completes handshakes for its
    // listening socket until the backlog is full.
    kill(server.pid(), SIGSTOP);
    Sockets burst;
    for (int count = 0; count < 200; ++count) {
        // Non-blocking, so that connect returns at once with the handshake under way. A blocking
        // connect that found the backlog full would hold up the loop while the server is stopped.
        const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        burst.open.push_back(sock);
    }
    int connected = 0;
    for (const int sock : burst.open) {
        // A socket turns writable when its connect has finished, well or badly, so SO_ERROR is
        // read to tell which. Zero means connected, and a poll that times out after 500 ms counts
        // as not connected.
        pollfd watched{sock, POLLOUT, 0};
        int failure = -1;
        socklen_t length = sizeof failure;
        connected += poll(&watched, 1, 500) == 1 && getsockopt(sock, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 &&
                     failure == 0;
        // Clears O_NONBLOCK, since the reads further down have to wait for their replies.
        fcntl(sock, F_SETFL, 0);
    }
    // The server must run again before any reply is awaited, and also before its object is
    // destroyed.
    kill(server.pid(), SIGCONT);
    EXPECT_EQ(connected, 200);
    const std::string request = "GET /api/examples HTTP/1.1\r\nHost: " + server.host() + "\r\nConnection: close\r\n\r\n";
    for (const int sock : burst.open) send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    int answered = 0;
    for (const int sock : burst.open) {
        // Without this receive limit a connection left unanswered would block the test for good.
        timeval wait{5, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char start[12] = {};
        // The first 12 bytes hold the version and the status code. MSG_WAITALL keeps a reply that
        // comes in small parts from being counted as a failure.
        answered += recv(sock, start, sizeof start, MSG_WAITALL) == 12 && std::string_view{start, 12} == "HTTP/1.1 200";
    }
    EXPECT_EQ(answered, 200);
}

TEST(Connections, ADrippingClientDoesNotHoldTheStop)
{
    PlaygroundServer server;
    Sockets dripping;
    dripping.open.push_back(connect_to(server));
    const std::string head = post_head(server, "/api/compile", "");
    // Leaving off the last two bytes holds back the blank line that ends the head. The server goes
    // on waiting, and the line sent 300 ms later keeps the connection active without completing
    // anything.
    send(dripping.open[0], head.data(), head.size() - 2, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send(dripping.open[0], "X: 1\r\n", 6, MSG_NOSIGNAL);
    // The head may take up to 10 s to come, so a stop within two seconds means that the server did
    // not wait for it.
    EXPECT_LT(server.stop(), std::chrono::seconds(2));
}

// The second server is given the port the first is listening on. It must end by itself with a
// message that names address, port and reason, and the first must still answer afterwards.
TEST(Ports, OneInUseIsRefusedWithAMessage)
{
    const PlaygroundServer first;
    const ProgramRun second =
        run_program(PLAYGROUND_PATH, "", {.arguments = {"--port", std::to_string(first.port()), "--host", "127.0.0.1"}});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors, "playground: cannot listen on 127.0.0.1 port " + std::to_string(first.port()) +
                                 ": Address already in use\n");
    EXPECT_EQ(first.get("/api/examples").status, 200);
}

// An assembler that never finishes, first on PATH.
class StallingAssembler : public ScratchFolder {
protected:
    // The order matters: the base makes the folder, the script must exist and be executable, and
    // then the server starts with the changed PATH. With exec the shell becomes the sleep, so
    // there is a single process to stop. TMPDIR points to a folder of the test's own, where
    // anything left behind can be seen.
    void SetUp() override
    {
        ScratchFolder::SetUp();
        write_file(folder / "nasm", "#!/bin/sh\nexec sleep 30\n");
        std::filesystem::permissions(folder / "nasm", std::filesystem::perms::owner_all);
        std::filesystem::create_directory(folder / "tmp");
        server = std::make_unique<PlaygroundServer>(
            std::vector<std::string>{},
            std::vector<std::string>{"PATH=" + folder.string() + ":" + getenv("PATH"), "TMPDIR=" + (folder / "tmp").string()});
    }
    void TearDown() override
    {
        server.reset();
        ScratchFolder::TearDown();
    }
    // Finds the server's direct children through /proc. A process that has ended but has not been
    // waited for is still listed there, so an empty result also means that the server has reaped
    // them.
    std::vector<pid_t> children() const
    {
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat{entry.path() / "stat"};
            std::string line;
            // Entries that are not processes, and processes that end during the walk, have no stat
            // line to read and are passed over.
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
            // The program name stands in parentheses and may itself hold blanks or parentheses, so
            // the fields are read from after the last one. In "12 (a) b) S 7" that leaves "S 7":
            // the state, then the parent.
            std::istringstream fields{line.substr(line.rfind(')') + 2)};
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            if (parent == server->pid()) found.push_back(std::stoi(entry.path().filename()));
        }
        return found;
    }
    // Sends the run and waits until its nasm has started.
    int start_run() const
    {
        const int sock = connect_to(*server);
        const std::string request =
            post_head(*server, "/api/run", "Content-Length: " + std::to_string(run_body.size()) + "\r\n") + run_body;
        send(sock, request.data(), request.size(), MSG_NOSIGNAL);
        // Waits up to 100 times 10 ms, and returns even if no child has appeared, so callers check
        // the number of children themselves. The socket returned is theirs to close.
        for (int wait = 0; wait < 100 && children().empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sock;
    }
    std::unique_ptr<PlaygroundServer> server;
    const std::string run_body = R"({"listing":"\tXOR   AX,AX\r\n"})";
};

TEST_F(StallingAssembler, IsStoppedAtTheCompileTimeLimit)
{
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = server->post("/api/run", run_body);
    EXPECT_EQ(reply.status, 504);
    EXPECT_EQ(reply.json()["message"], "nasm ran longer than 2000 ms and was stopped");
    // The limit is 2000 ms, which leaves one second for starting nasm, stopping it and replying.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(children().size(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

TEST_F(StallingAssembler, IsStoppedWhenItsClientHasGone)
{
    const int sock = start_run();
    ASSERT_EQ(children().size(), 1u);
    reset(sock);
    // 300 ms is well short of the 2000 ms limit, so a child gone by now was stopped because of the
    // lost connection and not for its running time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(children().size(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

TEST_F(StallingAssembler, EndsWithTheServerLeavingNoDirectory)
{
    const int sock = start_run();
    const std::vector<pid_t> nasm = children();
    ASSERT_EQ(nasm.size(), 1u);
    // The client's socket stays open until the server has ended, so it is the stop itself that has
    // to end nasm and remove its directory.
    EXPECT_LT(server->stop(SIGHUP), std::chrono::seconds(2));
    close(sock);
    // Signal 0 sends nothing and just asks whether the process exists. The children can no longer
    // be looked up by their parent, as the server is gone, so the pid noted earlier is used.
    EXPECT_NE(kill(nasm[0], 0), 0) << "nasm is still running";
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

TEST(SiteAddresses, NameOnlyTheServerInHostAndOrigin)
{
    const SiteAddress loopback("127.0.0.1", 8080);
    EXPECT_EQ(loopback.url(), "http://127.0.0.1:8080/");
    EXPECT_TRUE(loopback.is_loopback());
    // The host is compared without regard to case, and localhost stands for the loopback address.
    for (const char* host : {"127.0.0.1:8080", "localhost:8080", "LOCALHOST:8080"}) EXPECT_TRUE(loopback.serves_host(host)) << host;
    for (const char* host : {"127.0.0.1", "127.0.0.1:80", "evil.example:8080", "", "127.0.0.2:8080"})
        EXPECT_FALSE(loopback.serves_host(host)) << host;
    EXPECT_TRUE(loopback.serves_origin("http://localhost:8080"));
    // The scheme is part of an origin, so https is refused even with the right host and port.
    EXPECT_FALSE(loopback.serves_origin("https://localhost:8080"));

    // An IPv6 address is given bare but written in brackets in URLs and Host, where its colons
    // would otherwise run into the port.
    const SiteAddress v6("::1", 8080);
    EXPECT_EQ(v6.url(), "http://[::1]:8080/");
    EXPECT_TRUE(v6.serves_host("[::1]:8080"));
    EXPECT_TRUE(v6.is_loopback());

    // Listening on all addresses, the server cannot list its own names, so any numeric address and
    // localhost pass if the port fits. On port 80 the port may be left out. Other names are
    // refused, as a foreign name can be made to resolve to this machine.
    const SiteAddress everywhere("0.0.0.0", 80);
    EXPECT_FALSE(everywhere.is_loopback());
    for (const char* host : {"192.168.1.5", "192.168.1.5:80", "[fe80::1]", "localhost"})
        EXPECT_TRUE(everywhere.serves_host(host)) << host;
    for (const char* host : {"rebound.example", "192.168.1.5:81"}) EXPECT_FALSE(everywhere.serves_host(host)) << host;
}

class StartUp : public ScratchFolder {};

// Away from the build tree it looks for the installed examples, and finds none.
TEST_F(StartUp, StopsWhenAnExampleIsMissing)
{
    std::filesystem::copy_file(PLAYGROUND_PATH, folder / "playground");
    // The web folder is given, so the examples are what the copy cannot find. The time limit ends
    // the run should the server start after all, and port 0 lets the system choose a free port.
    const ProgramRun run = run_program((folder / "playground").string(), "",
                                       {.time_limit = std::chrono::seconds(5),
                                        .arguments = {"--web-dir", WEB_FOLDER, "--port", "0"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.starts_with("playground: no example file at ")) << run.errors;
    EXPECT_TRUE(run.errors.ends_with("/countdown.pas\n")) << run.errors;
    EXPECT_EQ(run.output, "");
}

// Usage that was asked for goes to standard output with status 0, and nothing goes to standard
// error.
TEST(Help, PrintsTheUsageAndSucceeds)
{
    const ProgramRun help = run_program(PLAYGROUND_PATH, "", {.arguments = {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: playground [--port N]")) << help.output;
    EXPECT_EQ(help.errors, "");
}

}  // namespace
