#include "failure.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "onepass_status.h"
#include "whole_write.h"

void report_failure(std::string_view message)
{
    report_failure("onepass", message);
}

void report_notes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) write_fully(STDERR_FILENO, "onepass: note: " + note + "\n");
}

void write_standard_output(std::string_view text)
{
    if (!write_fully(STDOUT_FILENO, text))
        throw Failure{onepass_status::unwritable_output, std::string{"cannot write standard output: "} + std::strerror(errno)};
}
