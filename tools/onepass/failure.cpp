#include "failure.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "onepass_status.h"

bool write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Nothing is left to tell a failure of standard error to.
void report_failure(std::string_view message)
{
    write_all(STDERR_FILENO, "onepass: " + std::string{message} + "\n");
}

void write_standard_output(std::string_view text)
{
    if (!write_all(STDOUT_FILENO, text))
        throw Failure{onepass_status::unwritable_output, std::string{"cannot write standard output: "} + std::strerror(errno)};
}
