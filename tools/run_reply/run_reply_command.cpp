// run_reply: a run request's body on standard input, the reply the server
// would send on standard output; status 0 for a reply, 1 for a refusal
// (its {"message"} reply, as the server sends it), 2 when a stream fails.

#include <cstdio>
#include <string>

#include "forms_machine.h"
#include "run_reply.h"

namespace {

// The body, one byte past the limit at most: enough to refuse it.
bool read_body(std::string& body)
{
    char block[4096];
    while (body.size() <= request_body_limit) {
        const std::size_t got = std::fread(block, 1, sizeof block, stdin);
        body.append(block, got);
        if (got < sizeof block) return !std::ferror(stdin);
    }
    return true;
}

}  // namespace

int main()
{
    std::string body;
    if (!read_body(body)) {
        std::fputs("run_reply: cannot read the request from standard input\n", stderr);
        return 2;
    }
    FormsMachine machine;
    const BodyReply reply = run_reply_to_body(machine, body, RunReplyLimits{});
    if (std::fwrite(reply.body.data(), 1, reply.body.size(), stdout) != reply.body.size() || std::fflush(stdout) != 0) {
        std::fputs("run_reply: cannot write the reply to standard output\n", stderr);
        return 2;
    }
    return reply.status == 200 ? 0 : 1;
}
