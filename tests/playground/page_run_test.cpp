// The page's run reply, from the server's own code on the page's own
// machine, held byte for byte to what the server answers for the same body:
// built natively, and as WebAssembly through the page's own WASI host
// (wasi_command.js) in Node.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "language_generator.h"
#include "playground_server.h"
#include "run_program.h"

namespace {

// A file that cannot be opened reads as an empty string and raises nothing, so a reply missing
// after the node run shows up as a failed comparison.
std::string file_text(const std::filesystem::path& path)
{
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

// The compiler's exit status is dropped: source it rejects still gives a listing, made of whatever
// it printed.
std::string listing_of(const std::string& compiler, const std::string& source)
{
    return run_program(compiler_path(compiler), source).output;
}

std::string body(const nlohmann::json& request) { return request.dump(); }

// Every field of a run request and every way to refuse one, on the
// examples, generated programs and listings made to meet each limit.
std::vector<std::string> request_bodies()
{
    std::vector<std::string> bodies;
    for (const auto& entry : std::filesystem::directory_iterator{EXAMPLES_FOLDER}) {
        // The folder is read in no fixed order, so a body's number can differ between machines;
        // the start of the body in a failure message is what identifies it.
        if (entry.path().extension() != ".lst") continue;
        const std::string listing = file_text(entry.path());
        bodies.push_back(body({{"listing", listing}}));
        bodies.push_back(body({{"listing", listing}, {"inputs", {{"N", 7}, {"A", 1071}, {"B", 462}, {"X", -3}}}}));
        bodies.push_back(body({{"listing", listing}, {"first_step", 20}, {"max_steps", 5000}}));
        bodies.push_back(body({{"listing", listing}, {"max_steps", 3}}));
    }
    // The loop index is the seed, so the programs do not vary from run to run. The inputs follow
    // from it too: seed 7 gives A = 6839 and B = 2, and every fifth program runs with B = 0.
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        Rng rng{seed};
        SourceMaker maker{rng, Purpose::meaning};
        const std::string listing = listing_of("progcomp", maker.text(maker.program()));
        bodies.push_back(body({{"listing", listing}, {"inputs", {{"A", seed * 977 % 65536}, {"B", seed % 5}}}}));
    }
    const std::string push_loop = "L1:\r\n\tPUSH  AX\r\n\tJMP   L1\r\n";
    for (const nlohmann::json& request : std::vector<nlohmann::json>{
             {{"listing", push_loop}},                          // the trace cut at the reply's bound
             {{"listing", push_loop}, {"first_step", 900'000}},
             {{"listing", "\tMOV   AX,[SI]\r\n\tMOV   [TO],AX\r\n"}},   // the names' notes
             {{"listing", listing_of("progcomp", "BEGIN A:=1; B:=A/0 END.")}},
             {{"listing", listing_of("progcomp", "BEGIN IF A THEN END.")}},
             {{"listing", "\tNOP\r\n"}},
             {{"listing", "\tJMP   L7\r\n"}},
             {{"listing", ""}},
             {{"listing", 5}},
             {{"inputs", {{"A", 1}}}},
             {{"listing", push_loop}, {"inputs", {{"a", 1}}}},
             {{"listing", push_loop}, {"inputs", {{"A", 70'000}}}},
             {{"listing", push_loop}, {"inputs", 3}},
             {{"listing", push_loop}, {"max_steps", 0}},
             {{"listing", push_loop}, {"max_steps", 10}, {"first_step", 10}},
             {{"listing", push_loop}, {"max_steps", 5'000'000}},
             {{"listing", std::string(600'000, ';')}},
         })
        bodies.push_back(body(request));
    // These two bypass body(): the first is valid JSON but no object, the second is cut off in the
    // middle, which dump() could not produce.
    bodies.push_back("[1, 2]");
    bodies.push_back("{\"listing\": ");
    bodies.push_back(body({{"listing", std::string(1'100'000, ' ')}}));
    return bodies;
}

struct Reply {
    int status;
    std::string body;
};

// "STATUS\n" and the body, as the page's command writes them.
Reply command_reply(const std::string& output)
{
    // Only the first line end separates, so the body may hold more of them: "400\n{...}" gives 400
    // and the rest unchanged. Output without a line end gets -1, which no HTTP reply has, and is
    // kept as the body so that the failed comparison prints it.
    const std::size_t end = output.find('\n');
    if (end == std::string::npos) return {-1, output};
    return {std::stoi(output.substr(0, end)), output.substr(end + 1)};
}

class PageRun : public SharedServer {};

// The server's reply is the reference for both builds. The native command is compared within the
// first loop, while each body is also written to the folder under its index; node then works
// through the folder once, and the second loop compares the files it left with the replies kept in
// expected.
TEST_F(PageRun, RepliesAsTheServerDoes)
{
    const std::vector<std::string> bodies = request_bodies();
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("page_run_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Reply> expected;
    for (std::size_t at = 0; at < bodies.size(); ++at) {
        const HttpReply reply = server->post("/api/run", bodies[at]);
        expected.push_back({reply.status, reply.body});
        const ProgramRun native = run_program(RUN_REPLY_PATH, bodies[at]);
        // A refused request must still end with status 0, as the refusal belongs in the reply; any
        // other status means the command itself broke.
        ASSERT_EQ(native.status, 0) << native.errors;
        const Reply page = command_reply(native.output);
        EXPECT_EQ(page.status, reply.status) << "body " << at << ": " << bodies[at].substr(0, 200);
        EXPECT_EQ(page.body, reply.body) << "body " << at << ": " << bodies[at].substr(0, 200);
        // The temporary stream is closed at the end of this statement, so the body is complete on
        // disk before node starts.
        std::ofstream{folder / (std::to_string(at) + ".json"), std::ios::binary} << bodies[at];
    }
    // The same command built for WebAssembly, all bodies in one run of node.
    const ProgramRun node = run_program("/usr/bin/env", "", {.time_limit = std::chrono::seconds{120},
                                                               .arguments = {"node", "--no-warnings", RUN_WASI_SCRIPT,
                                                                             RUN_REPLY_WASM, folder.string()}});
    ASSERT_EQ(node.status, 0) << "signal " << node.signal << (node.timed_out ? ", timed out: " : ": ") << node.errors;
    for (std::size_t at = 0; at < bodies.size(); ++at) {
        const std::string base = (folder / std::to_string(at)).string();
        // The status file must hold the digit alone, with no line end after it. A body that node
        // never reached has no such file and fails here with its number.
        EXPECT_EQ(file_text(base + ".status"), "0") << "body " << at;
        const Reply page = command_reply(file_text(base + ".reply"));
        EXPECT_EQ(page.status, expected[at].status) << "body " << at << ": " << bodies[at].substr(0, 200);
        EXPECT_EQ(page.body, expected[at].body) << "body " << at << ": " << bodies[at].substr(0, 200);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
