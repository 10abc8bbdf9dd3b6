/*
 * Starts a playground server in each test and checks from its HTTP replies how it holds its
 * limits: request sizes, compiler running time, child process slots, and the paths it serves as
 * files. Refusals go through expect_refusal, which compares both the status and the exact message.
 * The compiler tests fill a scratch folder with stalling links or a fake script and point the
 * server at it with --compilers-dir. In the slot test the order matters: the first compile must
 * hold the only slot before the second request is sent.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "playground_server.h"

namespace {

void expect_refusal(const HttpReply& reply, int status, const std::string& message)
{
    // EXPECT rather than ASSERT, so a wrong status still lets the message be compared; the body is
    // printed because it tells which refusal came instead.
    EXPECT_EQ(reply.status, status) << reply.body;
    EXPECT_EQ(reply.json()["message"], message);
}

std::string lines(int count)
{
    std::string source;
    for (int line = 0; line < count; ++line) source += "\n";
    return source;
}

TEST(SizeLimits, RefuseWithTooLargeAndNameTheCap)
{
    const PlaygroundServer server;
    // The header announces 2000000 bytes but only two follow, so the refusal has to come from
    // Content-Length alone, without waiting for the body.
    expect_refusal(server.raw("POST /api/compile HTTP/1.1\r\nHost: " + server.host() +
                              "\r\nContent-Type: application/json\r\nContent-Length: 2000000\r\n\r\n{}"), 413,
                   "request body over 1048576 bytes");
    // "a:=" and the digits make 3 + 262142 = 262145 bytes, one over the cap.
    expect_refusal(server.post_json("/api/compile", compile_request("spacedcomp", "a:=" + std::string(262142, '1'))),
                   413, "source over 262144 bytes");
    // 10001 line ends are only 10001 bytes, far below the byte cap, so only the line cap can
    // refuse them.
    expect_refusal(server.post_json("/api/compile", compile_request("progcomp", lines(10001))), 413,
                   "source over 10000 lines");
    // The source is 4 + 2 * 120000 = 240004 bytes, within the source cap, so it reaches the
    // compiler. The listing passes 4194304 bytes once a division takes about 35 bytes on average.
    std::string many_divisions = "a:=b";
    for (int step = 0; step < 120000; ++step) many_divisions += "/b";
    expect_refusal(server.post_json("/api/compile", compile_request("spacedcomp", many_divisions)), 413,
                   "listing over 4194304 bytes");
    expect_refusal(server.post_json("/api/run", {{"listing", std::string(524289, 'x')}}), 413,
                   "listing over 524288 bytes");
    // Names AA to ZC: 26 * 3 = 78 distinct inputs. The listing stays empty so that its own cap
    // plays no part.
    nlohmann::json inputs = nlohmann::json::object();
    for (char first = 'A'; first <= 'Z'; ++first)
        for (const char* second : {"A", "B", "C"}) inputs[std::string{first} + second] = 1;
    expect_refusal(server.post_json("/api/run", {{"listing", ""}, {"inputs", inputs}}), 413, "more than 64 inputs");
}

TEST(SizeLimits, LetThroughWhatIsJustWithinThem)
{
    const PlaygroundServer server;
    // Line ends alone are no valid program, but a compile error is also answered with 200, so the
    // status shows only that no limit was hit.
    EXPECT_EQ(server.post_json("/api/compile", compile_request("progcomp", lines(10000))).status, 200);
    // 3 + 262141 = 262144 bytes, exactly the cap.
    EXPECT_EQ(server.post_json("/api/compile", compile_request("spacedcomp", "a:=" + std::string(262141, '1'))).status,
              200);
}

// A folder whose three compilers' trace variants never finish.
class StallingCompilers : public InScratchFolder {
protected:
    // The links carry the names under which the server looks for its trace variants. A program
    // started through one has a path inside the scratch folder, which is what runs_from searches
    // for.
    void SetUp() override
    {
        for (const char* compiler : {"progcomp", "spacedcomp", "barecomp"})
            std::filesystem::create_symlink(STALLING_COMPILER_PATH, folder / (std::string{compiler} + "_trace"));
    }
};

TEST_F(StallingCompilers, AreStoppedAtTheTimeLimit)
{
    const PlaygroundServer server({"--compilers-dir", folder.string()});
    const auto start = std::chrono::steady_clock::now();
    expect_refusal(server.post_json("/api/compile", compile_request("progcomp", "BEGIN END.\n")), 504,
                   "the compiler ran past its limit of 2000 ms");
    // Three seconds above the 2000 ms limit, as room for starting and stopping the compiler on a
    // slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Whether a program of `folder` runs (its first argument starts with the
// folder's path): a compile started from there holds its child slot.
bool runs_from(const std::filesystem::path& folder)
{
    // With an error code, a /proc that can't be opened gives an empty loop and the answer false
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream command_line(entry.path() / "cmdline");
        std::string program;
        // Arguments in cmdline are separated by NUL, so this reads just the first. Entries that
        // are no process, or whose process has ended, fail to read and are passed over. The added
        // "/" keeps a folder whose name merely begins the same from matching.
        if (std::getline(command_line, program, '\0') && program.starts_with(folder.string() + "/")) return true;
    }
    return false;
}

// A request waits its turn for a slot, for a second at most.
TEST_F(StallingCompilers, FillTheChildSlotsSoTheNextRequestWaitsThenIsRefused)
{
    const PlaygroundServer server({"--compilers-dir", folder.string(), "--max-children", "1"});
    // The async policy makes the request run at once on its own thread; a deferred one would not
    // start before get(). The future is declared after the server, so it is waited for before the
    // server is destroyed.
    auto stalled = std::async(std::launch::async, [&] {
        return server.post_json("/api/compile", compile_request("progcomp", "BEGIN END.\n")).status;
    });
    // The next request is sent only once the first holds the slot: on a
    // loaded machine it may take longer to reach the server than the next.
    for (int look = 0; look < 1000 && !runs_from(folder); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    const HttpReply refused = server.post_json("/api/compile", compile_request("barecomp", "a:=1"));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The wait of 1000 ms ends before the first compile reaches its 2000 ms limit, so the slot is
    // still taken when the wait runs out.
    expect_refusal(refused, 503, "busy: no child process slot came free within 1000 ms, try again");
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    // get() also waits for the first request to finish, so the slot's return can be checked next.
    // There 504 rather than 503 shows that the request got the slot and then stalled in turn.
    EXPECT_EQ(stalled.get(), 504);
    // The slot is free again once the stalled compile has been stopped.
    EXPECT_EQ(server.post_json("/api/compile", compile_request("barecomp", "a:=1")).status, 504);
}

// A trace variant that writes its listing but no trace is refused, not mapped.
TEST_F(InScratchFolder, ACompilerWithoutItsTraceIsRefused)
{
    const std::filesystem::path fake = folder / "barecomp_trace";
    // The temporary stream closes the file at the end of this statement, before the server runs
    // it; Linux can refuse to execute a file still open for writing.
    std::ofstream{fake} << "#!/bin/sh\nprintf '\\tNOP\\r\\n'\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const PlaygroundServer server({"--compilers-dir", folder.string()});
    expect_refusal(server.post_json("/api/compile", compile_request("barecomp", "a:=1")), 500,
                   "the compiler wrote no whole trace of its work");
}

std::string web_file(const char* name)
{
    // Binary mode keeps the bytes as they are for the comparison with the reply's body.
    std::ifstream in(std::string{WEB_FOLDER} + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(StaticFiles, ComeOnlyFromTheWebFolderByTheirExactPath)
{
    const PlaygroundServer server;
    EXPECT_EQ(server.get("/").body, web_file("index.html"));
    EXPECT_EQ(server.get("/app.js").body, web_file("app.js"));
    for (const char* path : {"/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/%2E%2E%2FCMakeLists.txt",
                             "/..%2f..%2fCMakeLists.txt", "/%252e%252e/CMakeLists.txt", "/.%2e/web/index.html",
                             "/x/../index.html", "/web/index.html", "//etc/passwd", "/%00index.html"}) {
        // Sent raw so that the path arrives as spelled here. Some spellings, such as
        // /x/../index.html, would lead to a page that exists if they were resolved, and must still
        // give 404.
        const HttpReply reply = server.raw(std::string{"GET "} + path + " HTTP/1.1\r\nHost: " + server.host() +
                                           "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body, R"({"message":"not found"})") << path;
    }
}

}  // namespace
