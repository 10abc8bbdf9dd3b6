// run_reply: the playground's run reply made in the page, by the server's
// own code built for WASI, on the page's own machine: reads the request
// body, writes "STATUS\n" and the reply's JSON, STATUS being the HTTP status
// the server would answer with.
//
//   run_reply com   reads a run request's body; writes "200\n" and the bytes
//                   of the DOS program asmrun --com makes of the listing
//                   with the inputs as start values, or the request's
//                   refusal as run_reply writes it, or "422\n" and
//                   {"message"} when the listing cannot be made a program.

#include <string>
#include <string_view>
#include <unistd.h>

#include "forms_com_program.h"
#include "forms_machine.h"
#include "run_request.h"

namespace {

// The body, a block past the limit at most: enough to refuse it.
std::string read_standard_input(std::size_t limit)
{
    std::string bytes;
    char block[1 << 16];
    while (bytes.size() <= limit) {
        const ssize_t got = read(STDIN_FILENO, block, sizeof block);
        if (got <= 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

bool write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The .COM program, or why there is none.
BodyReply com_program_reply(std::string_view body, const Limits& limits)
{
    if (body.size() > limits.max_body) return {413, reply_text({{"message", too_large("request body", limits.max_body).what()}})};
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (request.is_discarded()) return {400, reply_text({{"message", "the request body is not JSON"}})};
    const auto run = checked_run(request, limits);
    if (const Refusal* refusal = std::get_if<Refusal>(&run)) return {refusal->status, reply_text({{"message", refusal->what()}})};
    auto program = forms_com_program(std::get<ListingRun>(run));
    if (const auto* refusal = std::get_if<ListingRefusal>(&program)) return {422, reply_text({{"message", refusal->message}})};
    return {200, std::move(std::get<std::string>(program))};
}

}  // namespace

int main(int argc, char** argv)
{
    const Limits limits;
    const std::string body = read_standard_input(limits.max_body);
    const bool com = argc == 2 && std::string_view{argv[1]} == "com";
    FormsMachine machine;
    const BodyReply reply = com ? com_program_reply(body, limits) : run_reply_to_body(machine, body, limits);
    return write_all(std::to_string(reply.status) + "\n") && write_all(reply.body) ? 0 : 1;
}
