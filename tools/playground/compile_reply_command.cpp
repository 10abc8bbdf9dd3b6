// compile_reply: the playground's compile reply made in the page, by the
// server's own code built for WASI. The page runs it twice around one run
// of the compiler's trace variant:
//
//   compile_reply request   reads the request body; writes either
//                           "run NAME\n" and the source for the compiler,
//                           or the reply at once ("STATUS\n" and its JSON)
//   compile_reply reply     reads "BODY STATUS LISTING CUT TRACE\n" (the
//                           sizes in bytes of the body, the listing and the
//                           trace, the compiler's status, 1 when the host
//                           cut the listing at its limit), then those bytes;
//                           writes "STATUS\n" and the reply's JSON
//
// STATUS is the HTTP status the server would answer with.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

#include "compile_request.h"

namespace {

const std::vector<std::string> compiler_names{"barecomp", "progcomp", "spacedcomp"};

// Standard input whole, read straight into one buffer: the page's host gives
// its size, as a regular file's is given, and a run's trace is megabytes.
struct Input {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::string_view text() const { return {bytes.get(), size}; }
};

Input read_standard_input()
{
    struct stat file{};
    const bool sized = fstat(STDIN_FILENO, &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0;
    // One byte over, so that the read that finds the end needs no more room.
    std::size_t room = std::max<std::size_t>(sized ? static_cast<std::size_t>(file.st_size) + 1 : 0, 1 << 16);
    // Left unfilled: the reads fill it.
    Input input{std::unique_ptr<char[]>(new char[room]), 0};
    for (;;) {
        if (input.size == room) {
            room *= 2;
            std::unique_ptr<char[]> grown(new char[room]);
            std::memcpy(grown.get(), input.bytes.get(), input.size);
            input.bytes = std::move(grown);
        }
        const ssize_t got = read(STDIN_FILENO, input.bytes.get() + input.size, room - input.size);
        if (got <= 0) return input;
        input.size += static_cast<std::size_t>(got);
    }
}

void write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

int answer(int http_status, const nlohmann::json& body)
{
    write_all(std::to_string(http_status) + "\n");
    write_all(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
}

int refuse(const Refusal& refusal)
{
    return answer(refusal.status, {{"message", refusal.what()}});
}

// The body checked as the server checks it before and after reading it.
std::variant<CompileRequest, Refusal> read_request(std::string_view body, const Limits& limits)
{
    if (body.size() > limits.max_body) return too_large("request body", limits.max_body);
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (request.is_discarded()) return Refusal{400, "the request body is not JSON"};
    return read_compile_request(request, compiler_names, limits);
}

int ask_for_run(const Limits& limits)
{
    const Input input = read_standard_input();
    const auto read = read_request(input.text(), limits);
    if (const Refusal* refusal = std::get_if<Refusal>(&read)) return refuse(*refusal);
    const CompileRequest& request = std::get<CompileRequest>(read);
    write_all("run " + request.compiler + "\n");
    write_all(request.source);
    return 0;
}

// Reads the numbers of the header line, separated by single blanks.
bool read_sizes(std::string_view& input, std::size_t (&sizes)[5])
{
    const std::size_t line_end = input.find('\n');
    if (line_end == std::string_view::npos) return false;
    const char* at = input.data();
    const char* const end = input.data() + line_end;
    for (std::size_t& size : sizes) {
        const auto [next, error] = std::from_chars(at, end, size);
        if (error != std::errc{}) return false;
        at = next < end ? next + 1 : next;
    }
    input.remove_prefix(line_end + 1);
    return true;
}

int make_reply(const Limits& limits)
{
    const Input input = read_standard_input();
    std::string_view rest = input.text();
    std::size_t sizes[5];
    const auto fits = [&] { return sizes[0] <= rest.size() && sizes[2] <= rest.size() - sizes[0] &&
                                   sizes[4] == rest.size() - sizes[0] - sizes[2]; };
    if (!read_sizes(rest, sizes) || !fits()) {
        std::fputs("compile_reply: the run's header does not match its bytes\n", stderr);
        return 2;
    }
    const auto [body_size, status, listing_size, listing_cut, trace_size] = sizes;
    const auto read = read_request(rest.substr(0, body_size), limits);
    if (const Refusal* refusal = std::get_if<Refusal>(&read)) return refuse(*refusal);
    const CompileRequest& request = std::get<CompileRequest>(read);

    TraceReader reader(request.steps ? limits.max_compile_trace : 0);
    reader.take(rest.substr(body_size + listing_size, trace_size));
    const CompileTrace trace = reader.finish();
    const bool cut = listing_cut != 0 || listing_size > limits.max_compile_listing;
    if (auto refusal = traced_run_refusal(cut, static_cast<int>(status), trace.complete, limits))
        return refuse(*refusal);
    const CompilerOutput whole =
        read_compiler_output(std::string(rest.substr(body_size, listing_size)), static_cast<int>(status));
    return answer(200, compile_reply_from_run(request, whole, trace));
}

}  // namespace

int main(int argc, char** argv)
{
    const Limits limits;
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode == "request") return ask_for_run(limits);
    if (mode == "reply") return make_reply(limits);
    std::fputs("usage: compile_reply request|reply (see its source)\n", stderr);
    return 2;
}
