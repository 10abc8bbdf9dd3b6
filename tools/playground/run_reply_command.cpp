// run_reply: the playground's run reply made in the page, by the server's
// own code built for WASI, on the page's own machine: reads the request
// body, writes "STATUS\n" and the reply's JSON, STATUS being the HTTP status
// the server would answer with.

#include <string>
#include <string_view>
#include <unistd.h>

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

}  // namespace

int main()
{
    const Limits limits;
    FormsMachine machine;
    const BodyReply reply = run_reply_to_body(machine, read_standard_input(limits.max_body), limits);
    return write_all(std::to_string(reply.status) + "\n") && write_all(reply.body) ? 0 : 1;
}
